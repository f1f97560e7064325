// Arguments, index refresh and output of the "search" command.
#include "cli/search_command.h"

#include <vector>

#include "cli/command_arguments.h"
#include "cli/recordings.h"
#include "foundation/text.h"
#include "search/index.h"

namespace purrnote {

// Filters the arguments, parses them into a request, then turns the hits into JSON in the order
// currentHits gives them.
nlohmann::json searchCommand(const std::filesystem::path& indexFile, const std::filesystem::path& first,
                             const std::filesystem::path& second, std::span<const std::wstring> arguments) {
  std::vector<std::wstring> items;
  // The output is JSON with or without --json, so the flag is dropped wherever it stands before
  // the query is parsed.
  for (const std::wstring& argument : arguments)
    if (argument != L"--json") items.push_back(argument);
  const SearchCommandRequest request = searchRequest(items);
  SearchIndex index(indexFile);
  std::vector<std::uint32_t> unavailable;
  // An explicit array, so that a search without hits prints [] and not null.
  nlohmann::json hits = nlohmann::json::array();
  for (const SearchHit& hit :
       currentHits(index, {first, second}, utf8(request.query), request.folder, request.limit, unavailable)) {
    nlohmann::json marks = nlohmann::json::array();
    // Each mark becomes a two-element array: a pair 0 and 4 is printed as [0, 4].
    for (const auto& [begin, end] : hit.marks) marks.push_back({begin, end});
    // Listing is filled by position, so this order must follow its fields: path, id, time, folder.
    hits.push_back({{"recording", Listing{hit.wav, hit.id, hit.time, hit.folder}.json()},
                    {"title", utf8(hit.title)},
                    {"start", hit.start},
                    {"end", hit.end},
                    {"source", hit.source},
                    {"speaker", hit.speaker},
                    {"text", hit.text},
                    {"marks", marks}});
  }
  return {{"schemaVersion", 1}, {"hits", hits}, {"unavailableFolders", unavailable}};
}

}  // namespace purrnote
