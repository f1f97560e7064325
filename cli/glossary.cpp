// The glossary command: "list", "add", "remove" and "use".
#include "cli/glossary.h"

#include <optional>

#include "foundation/errors.h"
#include "foundation/handles.h"

namespace purrnote {

namespace {

constexpr char usage[] =
    "Использование: glossary list [--project ID] | add/remove --project ID ТЕРМИН | use ID/off.";

Glossary applyChange(const std::filesystem::path& applicationData, GlossaryChange change,
                     const std::string& project, const std::string& term) {
  const std::filesystem::path directory = applicationData / L"Glossary";
  const std::optional<File> dataHandle = glossaryDirectory(applicationData, true);
  const std::optional<File> directoryHandle = glossaryDirectory(directory, true);
  const std::optional<File> lock = glossaryLock(directory, true);
  const Glossary current = readGlossary(directory);
  Glossary next = changedGlossary(current, change, project, term);
  if (next != current) publishGlossary(directory, next);
  return next;
}

}  // namespace

Glossary glossary(const std::filesystem::path& applicationData, std::span<const std::wstring> arguments) {
  const size_t count = arguments.size();
  const std::wstring_view command = count > 0 ? std::wstring_view(arguments[0]) : std::wstring_view();
  if (command == L"list" && (count == 1 || (count == 3 && arguments[1] == L"--project"))) {
    const std::string only = count == 3 ? projectName(arguments[2]) : std::string();
    Glossary result = glossarySnapshot(applicationData / L"Glossary");
    if (count == 3) std::erase_if(result.projects, [&](const auto& entry) { return entry.first != only; });
    return result;
  }
  if ((command == L"add" || command == L"remove") && count == 4 && arguments[1] == L"--project") {
    // Both arguments are checked before anything is opened, so a bad call creates nothing.
    const std::string project = projectName(arguments[2]);
    const std::string term = glossaryTerm(arguments[3]);
    return applyChange(applicationData, command == L"add" ? GlossaryChange::add : GlossaryChange::remove,
                       project, term);
  }
  if (command == L"use" && count == 2) {
    const std::string project = arguments[1] == L"off" ? std::string() : projectName(arguments[1]);
    return applyChange(applicationData, GlossaryChange::use, project, {});
  }
  fail(usage);
}

}  // namespace purrnote
