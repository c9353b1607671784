/*
 * Turns a collected journal into one DocumentHeader per DAT+MAC pair. index_journal parses the
 * whole text once with xml_document, which also notes the byte span of each element directly under
 * the root; those spans are matched by index with the root's element children. Each pair is
 * checked as DAT then MAC, and read_header reads its fields from the DAT. Its byte range runs from
 * the DAT's "<" to the end of the MAC's closing tag. index_document wraps a lone document in the
 * collected form so it is read by the same path, then shifts the range back to the document's own
 * text.
 */
#include "journal/document_index.h"

#include <optional>

#include "journal/journal_error.h"
#include "journal/xml_document.h"
#include "text/cp1251.h"
#include "text/numbers.h"

namespace tallyglass {
namespace {

using node = node_view::node;

std::optional<std::string_view> attribute(xml_document& doc, node n, std::string_view name) {
  for (auto a = doc.first_attribute(n); a; a = doc.next_attribute(a))
    if (doc.attribute_name(a) == name) return doc.attribute_value(a);
  return std::nullopt;
}

// Absent when the attribute is missing or when ParseExactInt32 rejects its value.
std::optional<std::int32_t> exact_attribute(xml_document& doc, node n, std::string_view name) {
  const auto value = attribute(doc, n, name);
  return value ? ParseExactInt32(*value) : std::nullopt;
}

node first_element(xml_document& doc, node parent, std::string_view name) {
  for (auto n = doc.first_child(parent); n; n = doc.next_sibling(n))
    if (doc.name(n) == name) return n;
  return nullptr;
}

[[noreturn]] void fail_document(std::size_t ordinal, const std::string& why) {
  throw DocumentIndexError("document " + std::to_string(ordinal) + ": " + why);
}

// The header of one DAT, its range still to be set.
DocumentHeader read_header(xml_document& doc, node dat, std::size_t ordinal) {
  DocumentHeader h;
  if (const auto zn = attribute(doc, dat, "ZN")) h.zn = *zn;
  if (const auto fn = attribute(doc, dat, "FN")) h.fn = *fn;
  const auto di = exact_attribute(doc, dat, "DI");
  if (!di) fail_document(ordinal, "no DI of its own");
  h.di = *di;

  // Counting C and Z children together means two receipts, two Z-reports, one of each, or neither
  // all fail the check below.
  node receipt = nullptr, zreport = nullptr;
  int kinds = 0;
  for (auto n = doc.first_child(dat); n; n = doc.next_sibling(n)) {
    const std::string_view name = doc.name(n);
    if (name == "C") {
      receipt = n;
      ++kinds;
    } else if (name == "Z") {
      zreport = n;
      ++kinds;
    } else if (name == "TS") {
      std::string_view text;
      // A TS with more than one child yields nothing; a later TS element overwrites an earlier
      // one.
      if (doc.only_child_text(n, text)) h.ts = text;
    }
  }
  if (kinds != 1) fail_document(ordinal, "not one receipt (C) or one Z-report (Z)");

  std::optional<std::int32_t> number;
  if (zreport) {
    h.class_code = kClassZ;
    number = exact_attribute(doc, zreport, "NO");
  } else {
    h.class_code = kClassCheck;
    // A missing or unparseable T compares unequal to 2, so such a receipt is not a service
    // receipt.
    h.service = exact_attribute(doc, receipt, "T") == 2;
    if (const node e = first_element(doc, receipt, "E")) {
      number = exact_attribute(doc, e, "NO");
      h.annulled = exact_attribute(doc, e, "VD") == 1;
      // An E's TS is only a fallback, used when no TS element gave a value.
      if (h.ts.empty())
        if (const auto ts = attribute(doc, e, "TS")) h.ts = *ts;
    }
  }
  if (!number) fail_document(ordinal, "no number (NO) of its own");
  h.number = *number;
  return h;
}

}  // namespace

std::vector<DocumentHeader> index_journal(std::string_view text) {
  std::vector<element_span> spans;
  std::optional<xml_document> parsed;
  try {
    parsed.emplace(text, &spans);
  } catch (const XmlParseError& e) {
    throw DocumentIndexError("not a well-formed journal: " + Cp1251ToUtf8(e.what()));
  }
  xml_document& doc = *parsed;

  // The root's elements, in the order their spans were noted; text and
  // comments between documents belong to none of them.
  std::vector<node> elements;
  for (auto n = doc.first_child(doc.root()); n; n = doc.next_sibling(n)) {
    const std::string_view name = doc.name(n);
    if (name == "#text" || name == "#comment") continue;
    elements.push_back(n);
  }
  // Spans are noted only for elements right under the root, so any other node kind kept here, such
  // as a CDATA section, makes the counts differ.
  if (elements.size() != spans.size())
    throw DocumentIndexError("the journal holds something other than documents (DAT followed by MAC)");

  std::vector<DocumentHeader> headers;
  headers.reserve(elements.size() / 2);
  for (std::size_t i = 0; i < elements.size(); i += 2) {
    // One-based: the pair at elements 4 and 5 is document 3.
    const std::size_t ordinal = headers.size() + 1;
    const std::string_view name = doc.name(elements[i]);
    if (name != "DAT")
      throw DocumentIndexError("<" + Cp1251ToUtf8(name) + "> stands where document " + std::to_string(ordinal) +
                               " (DAT followed by MAC) should begin");
    if (i + 1 == elements.size() || doc.name(elements[i + 1]) != "MAC")
      fail_document(ordinal, "its DAT is not followed by its MAC");
    DocumentHeader h = read_header(doc, elements[i], ordinal);
    h.begin = spans[i].begin;
    // The range ends at the MAC's end, so whatever lies between DAT and MAC is part of the
    // document.
    h.end = spans[i + 1].end;
    headers.push_back(std::move(h));
  }
  return headers;
}

DocumentHeader index_document(std::string_view text) {
  // The collected form around the one document, so that it reads exactly as
  // it will in a request's journal.
  static constexpr std::string_view kHead = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<RQ V=\"1\">\r\n";
  std::string journal;
  journal.reserve(kHead.size() + text.size() + 8);
  journal.append(kHead);
  journal.append(text);
  journal += "\r\n</RQ>";
  auto headers = index_journal(journal);
  // Text with leading blanks, such as "  <DAT", begins at kHead.size() + 2 and is refused, as is
  // anything after the MAC.
  if (headers.size() != 1 || headers[0].begin != kHead.size() || headers[0].end != kHead.size() + text.size())
    throw DocumentIndexError("not one document (its DAT followed by its MAC) alone");
  DocumentHeader h = std::move(headers[0]);
  h.begin = 0;
  h.end = text.size();
  return h;
}

}  // namespace tallyglass
