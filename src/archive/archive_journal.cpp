/*
 * Turns whole journal texts into archive entries and rebuilds journal texts from archived
 * documents. split_collected_journal cuts an indexed journal into keyed document texts for
 * Archive::store_all. collected_journal wraps document texts in the journal's XML frame.
 * archived_journal picks documents by day, number or all, and builds a journal from them.
 */
#include "archive/archive_journal.h"

#include <exception>
#include <limits>

#include "link/protocol.h"
#include "render/selection.h"

namespace tallyglass {

std::vector<std::pair<DocumentKey, std::string>> split_collected_journal(std::string_view text) {
  std::vector<DocumentHeader> headers;
  try {
    headers = index_journal(text);
  } catch (const DocumentIndexError& e) {
    // Index errors are reported as ArchiveError, the one error type callers of the archive handle.
    throw ArchiveError(e.what());
  }
  std::vector<std::pair<DocumentKey, std::string>> documents;
  documents.reserve(headers.size());
  for (std::size_t i = 0; i < headers.size(); ++i) {
    // A single document without a ZN rejects the whole journal, and the position given starts at
    // 1.
    if (headers[i].zn.empty()) throw ArchiveError("document " + std::to_string(i + 1) + ": no register (ZN) of its own");
    documents.emplace_back(key_of(headers[i]), std::string(headers[i].text_in(text)));
  }
  return documents;
}

std::string collected_journal(const std::vector<ArchivedDocument>& documents) {
  // 80 leaves room for the wrapper, and 2 for each CRLF.
  std::size_t size = 80;
  for (const auto& d : documents) size += d.text.size() + 2;
  std::string text;
  text.reserve(size);
  text += "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<RQ V=\"1\">\r\n";
  for (const auto& d : documents) {
    text += d.text;
    text += "\r\n";
  }
  text += "</RQ>\r\n";
  return text;
}

std::string archived_journal(const Archive& archive, std::int64_t register_id, const ArchiveRequest& request) {
  constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();
  // Register 0 gives an empty frame with no documents.
  if (register_id == 0) return collected_journal({});
  if (request.from_day || request.to_day)
    return collected_journal(archive.documents_by_day(register_id, request.from_day.value_or("00000000"),
                                                      request.to_day.value_or("99999999")));
  if (!request.from && !request.to) return collected_journal(archive.documents(register_id));
  const std::int32_t first = request.from.value_or(std::numeric_limits<std::int32_t>::min());
  const std::int32_t last = request.to.value_or(std::numeric_limits<std::int32_t>::max());
  if (request.type_choice == kChoiceZ)
    return collected_journal(archive.documents_by_number(register_id, kClassZ, first, last));
  // The renderer finds a receipt range by walking the journal from its
  // neighbours: the receipt just before it and the one just after it bound
  // every document it can show, Z-reports among them.
  const auto low = archive.neighbour_di(register_id, kClassCheck, first, true);
  const auto high = archive.neighbour_di(register_id, kClassCheck, last, false);
  return collected_journal(archive.documents_by_di(register_id, low.value_or(kLowest), high.value_or(kHighest)));
}

}  // namespace tallyglass
