// The document index: the records of a journal's documents and where each
// one's text stands.
#include "journal/document_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/cp1251.h"

#include "support/synthetic_journal.h"

namespace tallyglass {
namespace {

// The head every built journal starts with, as two CRLF-ended lines; it declares windows-1251,
// which matches the Cp1251 bytes that Documents returns.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<RQ V=\"1\">\r\n";

// Three documents written with `blank` wherever the tags separate their
// attributes; the names hold two- and three-byte UTF-8 characters ("№", "€"),
// so that a byte of the text is not a byte of libxml2's copy.
std::vector<std::string> Documents(const std::string& b) {
  // The first document is a receipt with C T="2" and a TS element after its C, the second has
  // VD="1" and a self-closing MAC, and the third is a Z-report with no FN; the assertions below
  // expect service, annulled and an empty fn from these.
  return {
      Utf8ToCp1251("<DAT" + b + "DI=\"512\"" + b + "FN=\"3011223344\"" + b + "ZN=\"АТ&quot;40\">" +
                   "<C" + b + "T=\"2\"><I N=\"1\" NM=\"Внесення № 1 €\" SM=\"500\"></I>" +
                   "<E" + b + "NO=\"130\"" + b + "TS=\"20160314080512\"></E></C>" +
                   "<TS>20160314080513</TS></DAT><MAC" + b + "DI=\"512\">UvIm</MAC>"),
      Utf8ToCp1251("<DAT" + b + "DI=\"513\"" + b + "FN=\"3011223344\"" + b + "ZN=\"АТ&quot;40\">" +
                   "<C T=\"0\"><P N=\"1\" NM=\"Кава > чай\" SM=\"100\"></P>" +
                   "<E" + b + "NO=\"131\"" + b + "TS=\"20160314091204\"" + b + "VD=\"1\"></E></C></DAT>" +
                   "<MAC" + b + "DI=\"513\"/>"),
      Utf8ToCp1251("<DAT" + b + "DI=\"514\"" + b + "ZN=\"АТ&quot;40\"><Z" + b + "NO=\"41\"></Z>" +
                   "<TS>20160314220000</TS></DAT><MAC>x</MAC>"),
  };
}

TEST(DocumentIndex, ReadsEveryDocumentAndWhereItStandsWhateverSeparatesItsAttributes) {
  // SCOPED_TRACE prints the separator, so a failure names which blank broke the reading.
  for (const std::string blank : {" ", "\t", "\r\n", "   ", "\n \t"}) {
    SCOPED_TRACE(testing::PrintToString(blank));
    const std::vector<std::string> docs = Documents(blank);
    std::string text = kHead;
    std::vector<std::size_t> starts;
    for (const auto& d : docs) {
      // The offset is taken before the document is appended, so begin is the byte where its DAT
      // opens in the whole text. The CRLF added after it is not part of docs[i].
      starts.push_back(text.size());
      text += d + "\r\n";
    }
    // A comment between the last document and the closing RQ must be skipped rather than read as a
    // document, so three headers are still expected.
    text += "<!-- between -->\r\n</RQ>\r\n";

    const std::vector<DocumentHeader> headers = index_journal(text);
    ASSERT_EQ(headers.size(), 3u);
    for (std::size_t i = 0; i < headers.size(); ++i) {
      EXPECT_EQ(headers[i].begin, starts[i]) << i;
      // text_in must return exactly the Cp1251 bytes from DAT through the end of MAC, so end lands
      // just after MAC, not after the line break.
      EXPECT_EQ(headers[i].text_in(text), docs[i]) << i;
    }
    // The expected zn has &quot; resolved to a quote but stays in Cp1251 bytes, so attribute
    // values come back in the journal's encoding.
    const std::string zn = Utf8ToCp1251("АТ\"40");
    EXPECT_EQ(headers[0].zn, zn);
    EXPECT_EQ(headers[0].fn, "3011223344");
    EXPECT_EQ(headers[0].di, 512);
    EXPECT_EQ(headers[0].class_code, kClassCheck);
    EXPECT_EQ(headers[0].number, 130);
    EXPECT_EQ(headers[0].ts, "20160314080513");  // the TS element before E's own
    EXPECT_TRUE(headers[0].service);
    EXPECT_FALSE(headers[0].annulled);

    EXPECT_EQ(headers[1].number, 131);
    EXPECT_EQ(headers[1].ts, "20160314091204");
    EXPECT_TRUE(headers[1].annulled);
    EXPECT_FALSE(headers[1].service);

    EXPECT_EQ(headers[2].zn, zn);
    EXPECT_EQ(headers[2].fn, "");
    EXPECT_TRUE(headers[2].is_zreport());
    EXPECT_EQ(headers[2].number, 41);
    EXPECT_EQ(headers[2].di, 514);

    // With one document read alone, offsets are relative to that string: begin 0 and end equal to
    // its size.
    const DocumentHeader alone = index_document(docs[1]);
    EXPECT_EQ(alone.number, 131);
    EXPECT_EQ(alone.begin, 0u);
    EXPECT_EQ(alone.end, docs[1].size());
  }
}

// A journal far longer than libxml2's buffers: the places stay exact while
// the parser moves on through its copy of the text.
TEST(DocumentIndex, EveryDocumentOfALongJournalIsOneLineOfIt) {
  bench::SyntheticJournalOptions options;
  options.documents = 3000;
  const bench::SyntheticJournal journal = bench::MakeSyntheticJournal(options);
  const std::vector<DocumentHeader> headers = index_journal(journal.text);
  ASSERT_EQ(headers.size(), 3000u);
  // The collected form: each document on a line of its own after the two
  // lines of the head.
  std::size_t line = journal.text.find("\r\n", journal.text.find("<RQ")) + 2;
  int zreports = 0;
  for (const DocumentHeader& h : headers) {
    // end is the offset of the CRLF itself, so h.end is exclusive and leaves the line break out.
    const std::size_t end = journal.text.find("\r\n", line);
    ASSERT_EQ(h.begin, line);
    ASSERT_EQ(h.end, end);
    zreports += h.is_zreport();
    // Skips the two bytes of CRLF to reach the next document's first byte.
    line = end + 2;
  }
  EXPECT_EQ(zreports, journal.zreports);
  EXPECT_EQ(headers.front().number, 1);
  EXPECT_EQ(headers.back().di, 3000);
}

TEST(DocumentIndex, AnEmptyJournalHoldsNoDocuments) {
  // Both an explicit empty RQ and a self-closing RQ must yield no headers rather than an error.
  EXPECT_TRUE(index_journal(kHead + "</RQ>").empty());
  EXPECT_TRUE(index_journal("<RQ/>").empty());
}

TEST(DocumentIndex, WhatItCannotReadIsAnErrorThatSaysWhy) {
  const std::string dat = "<DAT DI=\"7\" ZN=\"A\"><C><E NO=\"5\"></E></C></DAT>";
  const std::string mac = "<MAC>x</MAC>";
  // Only the message prefix is compared. The cases show that DI="1.5" and NO=" 1" count as
  // missing, so only plain integers are read as DI and NO.
  const struct {
    std::string body, message;
  } cases[] = {
      {dat + mac + "<DAT DI=\"8\">", "not a well-formed journal: "},
      {"<!DOCTYPE RQ [<!ENTITY e \"1\">]>" + dat + mac, "not a well-formed journal: "},
      {dat, "document 1: its DAT is not followed by its MAC"},
      {dat + dat + mac, "document 1: its DAT is not followed by its MAC"},
      {mac + dat + mac, "<MAC> stands where document 1 (DAT followed by MAC) should begin"},
      {dat + mac + "<X/>", "<X> stands where document 2 (DAT followed by MAC) should begin"},
      {dat + mac + "<?pi x?>", "the journal holds something other than documents (DAT followed by MAC)"},
      {"<DAT ZN=\"A\"><Z NO=\"1\"/></DAT>" + mac, "document 1: no DI of its own"},
      {"<DAT DI=\"1.5\"><Z NO=\"1\"/></DAT>" + mac, "document 1: no DI of its own"},
      {dat + mac + "<DAT DI=\"8\"><Z/></DAT>" + mac, "document 2: no number (NO) of its own"},
      {"<DAT DI=\"8\"><Z NO=\" 1\"/></DAT>" + mac, "document 1: no number (NO) of its own"},
      {"<DAT DI=\"8\"><C/></DAT>" + mac, "document 1: no number (NO) of its own"},
      {"<DAT DI=\"8\"><Z NO=\"1\"/><C/></DAT>" + mac, "document 1: not one receipt (C) or one Z-report (Z)"},
      {"<DAT DI=\"8\"></DAT>" + mac, "document 1: not one receipt (C) or one Z-report (Z)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // A DOCTYPE must precede the root, so the body is split after "]>" and RQ opens there. For
    // example, "<!DOCTYPE RQ […]>" + dat + mac becomes "<?xml version="1.0"?><!DOCTYPE RQ
    // […]><RQ>" + dat + mac + "</RQ>".
    const std::string text = c.body.rfind("<!DOCTYPE", 0) == 0
                                 ? "<?xml version=\"1.0\"?>" + c.body.substr(0, c.body.find("]>") + 2) + "<RQ>" +
                                       c.body.substr(c.body.find("]>") + 2) + "</RQ>"
                                 : "<RQ>" + c.body + "</RQ>";
    // ADD_FAILURE runs only if no exception is thrown; an exception of another type escapes and
    // fails the test instead.
    try {
      index_journal(text);
      ADD_FAILURE() << "read without an error";
    } catch (const DocumentIndexError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  // One document alone, and nothing else.
  EXPECT_THROW(index_document(dat + mac + "\r\n"), DocumentIndexError);
  EXPECT_THROW(index_document(dat + mac + dat + mac), DocumentIndexError);
  EXPECT_EQ(index_document(dat + mac).number, 5);
}

}  // namespace
}  // namespace tallyglass
