#pragma once
// The documents of a journal as records: which register, which DI, which
// class and number, and where each one's DAT+MAC text stands. Everything that
// handles documents whole (the archive, the emulator, the selection of a
// request) reads them here, from the same parse the loader uses.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "link/protocol.h"

namespace tallyglass {

struct DocumentHeader {
  std::string zn, fn;            // "DAT" ZN and FN as their values read, Windows-1251
  std::int32_t di = 0;           // "DAT" DI
  int class_code = kClassCheck;  // kClassZ or kClassCheck
  std::int32_t number = 0;       // "Z" NO, or the receipt's "E" NO
  std::string ts;                // the "TS" element (or the receipt's "E" TS when there is none)
  bool annulled = false;         // a receipt whose "E" VD is 1
  bool service = false;          // a service receipt ("C" T 2: cash in or out)
  std::size_t begin = 0, end = 0;  // its DAT+MAC text: bytes [begin, end) of the text read

  bool is_zreport() const { return class_code == kClassZ; }
  std::string_view text_in(std::string_view text) const { return text.substr(begin, end - begin); }
};

// A journal whose documents cannot be read as records. The message (UTF-8)
// says what is wrong and, where it is one document, which one:
//   document 3: no number (NO) of its own
class DocumentIndexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The documents of a collected journal (the declaration, RQ, then each DAT
// followed by its MAC, as "temp.xml" holds it), in file order. Parsed with
// the loader's parser and options: a text that is not well-formed, declares
// a document type, or holds a document without a DI, a class (one C or one
// Z) or a number throws DocumentIndexError.
std::vector<DocumentHeader> index_journal(std::string_view text);

// The one document of a DAT+MAC text, as a fetched document's parts join;
// its range is the whole text.
DocumentHeader index_document(std::string_view text);

}  // namespace tallyglass
