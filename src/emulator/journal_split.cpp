// Splitting a collected journal into the documents the emulator serves.
#include "emulator/emulator.h"
#include "journal/document_index.h"

namespace tallyglass::emulator {

std::vector<Document> SplitJournal(std::string_view journal) {
  std::vector<Document> documents;
  // A register with an empty journal.
  if (journal.find_first_not_of(" \t\r\n") == std::string_view::npos) return documents;
  for (const DocumentHeader& h : index_journal(journal)) {
    Document document;
    document.class_code = h.is_zreport() ? kZReportClass : kReceiptClass;
    document.number = h.number;
    document.time_stamp = h.ts;
    document.bytes = std::string(h.text_in(journal));
    documents.push_back(std::move(document));
  }
  return documents;
}

}  // namespace tallyglass::emulator
