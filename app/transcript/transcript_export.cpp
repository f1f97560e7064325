// The transcript window's copy and export: the package folder, the file formats and the clipboard.
#include "app/transcript/transcript_window.h"

#include <shellapi.h>
#include <shlobj.h>

#include <exception>

#include "app/shell/shell.h"
#include "export/export_file.h"
#include "export/labelled_text.h"
#include "foundation/errors.h"
#include "foundation/handles.h"
#include "foundation/text.h"
#include "library/titles.h"
#include "storage/files.h"
#include "storage/publish.h"
#include "storage/transcript_package.h"

namespace purrnote {

namespace {

constexpr char exportFailed[] = "Не удалось экспортировать транскрипт.";

// Copies one package file byte for byte into a new private file.
void copyPackageFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::string bytes = readTranscriptFile(from);
  if (bytes.empty()) fail(exportFailed);
  const File file = newPrivateFile(to, 0);
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size() || !FlushFileBuffers(file.get()))
    fail(exportFailed);
}

// The recording's title as the recent list shows it (the stored title, else the file's name) and
// its date; a title that cannot be read counts as none.
std::pair<std::wstring, std::wstring> heading(const std::wstring& recording) {
  const std::filesystem::path path(recording);
  std::wstring title;
  try {
    title = recordingTitle(longPathForm(path));
  } catch (const std::exception&) {
  }
  if (title.empty()) title = path.stem().wstring();
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  std::wstring date;
  if (GetFileAttributesExW(longPathForm(path).c_str(), GetFileExInfoStandard, &attributes))
    date = recordingDateText(attributes.ftLastWriteTime);
  return {title, date};
}

}  // namespace

void TranscriptWindow::copyText() {
  const TranscriptContent& content = state.content;
  // Speaker labels belong to the package's segments only, as in the window.
  const std::wstring text =
      content.segments.empty() ? readRichText()
                               : utf16(labelledTranscriptText(
                                     content.segments, content.macLabels, content.caveat,
                                     host.speakerLabels ? host.speakerLabels() : std::vector<std::string>{}));
  clipboard(state.window, text);
}

std::filesystem::path TranscriptWindow::exportTo(const std::filesystem::path& folder, ExportFormat format) {
  const std::optional<TranscriptDraft> draft =
      state.packageDirectory.empty() && host.draft ? host.draft(state.transcriptPath) : std::nullopt;
  if (state.packageDirectory.empty() && !draft) return {};
  const std::filesystem::path chosen = checkedDirectory(folder);
  if (format != ExportFormat::package) {
    const auto [title, date] = heading(state.transcriptPath);
    const bool package = !state.packageDirectory.empty();
    const TranscriptContent& content = state.content;
    const ExportedTranscript exported =
        package
            ? exportedTranscript(utf8(title), utf8(date), content.duration, content.segments,
                                 content.macLabels, content.caveat,
                                 host.speakerLabels ? host.speakerLabels() : std::vector<std::string>{})
            : exportedTranscript(utf8(title), utf8(date), draft->duration, draft->segments, false, {}, {});
    std::wstring_view extension;
    for (const ExportChoice& choice : exportChoices)
      if (choice.format == format) extension = choice.extension;
    return publishExportFile(chosen, exportFileName(title), extension, exportBytes(format, exported));
  }
  const std::filesystem::path target = chosen / (L"Purrnote-Transcript-" + uniqueText());
  if (!state.packageDirectory.empty()) {
    // Copied into a hidden staging folder and published by one rename: the target is complete or
    // absent, and a failure leaves nothing behind.
    try {
      publishNewFolder(
          target,
          [&](const std::filesystem::path& staging) {
            for (const wchar_t* name : {L"transcript.txt", L"transcript.srt", L"transcript.json"})
              copyPackageFile(state.packageDirectory / name, staging / name);
            if (const std::string review = host.speakerReview ? host.speakerReview() : std::string();
                !review.empty())
              writeText(staging / L"speaker-review.json", review);
          },
          exportFailed);
    } catch (const std::exception&) {
      fail(exportFailed);
    }
  } else {
    exportDraft(target, *draft);
  }
  return target;
}

void TranscriptWindow::exportCopy() {
  if (state.packageDirectory.empty() && !(host.draft && host.draft(state.transcriptPath))) return;
  if (!host.pickExport) return;
  const std::optional<ExportRequest> request = host.pickExport(state.window, lastExportFormat);
  if (!request) return;
  lastExportFormat = request->format;
  const std::filesystem::path target = exportTo(request->folder, request->format);
  if (target.empty()) return;
  if (request->format == ExportFormat::package) {
    ShellExecuteW(state.window, L"open", normalPath(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return;
  }
  // The file is there whatever the shell does: a folder window that does not open is no failure.
  CoTaskMem<ITEMIDLIST> item;
  if (SUCCEEDED(SHParseDisplayName(normalPath(target).c_str(), nullptr, item.put(), 0, nullptr)))
    SHOpenFolderAndSelectItems(item.get(), 0, nullptr, 0);
}

}  // namespace purrnote
