// The parts of a minimal WordprocessingML package and their zip container.
#include "export/docx.h"

#include "export/utf8_text.h"
#include "export/zip_archive.h"

namespace purrnote {

namespace {

// Opens every XML part built here; it must be the very first bytes of a part.
constexpr char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Expects a decoded code point, not a byte. Below 0x20 XML 1.0 allows tab, line feed and carriage
// return; 0xFFFE and 0xFFFF are excluded as well.
bool xmlCharacter(char32_t point) {
  if (point < 0x20) return point == '\t' || point == '\n' || point == '\r';
  return point != 0xFFFE && point != 0xFFFF;
}

// One run's content: text pieces, tabs as <w:tab/> and line breaks as <w:br/>, since Word drops
// both from plain character data.
std::string runContent(std::string_view text) {
  std::string out, piece;
  // Closes the text gathered so far as one element. Empty pieces are skipped, so adjacent breaks
  // produce no empty w:t; xml:space keeps leading and trailing blanks that would otherwise be
  // dropped.
  const auto flush = [&] {
    if (piece.empty()) return;
    out += "<w:t xml:space=\"preserve\">" + xmlText(piece) + "</w:t>";
    piece.clear();
  };
  bool afterCarriageReturn = false;
  forEachCodePoint(text, [&](char32_t point) {
    // A carriage return and line feed pair counts as one break: "a\r\nb" yields a, one w:br, b,
    // while "a\n\nb" yields two breaks.
    const bool pairedFeed = point == '\n' && afterCarriageReturn;
    afterCarriageReturn = point == '\r';
    if (pairedFeed) return;
    if (point == '\t' || point == '\n' || point == '\r') {
      // The pending text must go out before the tab or break, or the two would change places.
      flush();
      out += point == '\t' ? "<w:tab/>" : "<w:br/>";
    } else {
      // Gathered unescaped: xmlText escapes the piece once, in flush. Escaping here too would turn
      // & into &amp;amp;.
      appendUtf8(piece, point);
    }
  });
  flush();
  return out;
}

// The text is escaped on the way, but properties is inserted as it is and must be finished markup.
// The schema wants w:rPr ahead of the run's content.
std::string run(std::string_view text, std::string_view properties = {}) {
  std::string out = "<w:r>";
  if (!properties.empty()) out += "<w:rPr>" + std::string(properties) + "</w:rPr>";
  return out + runContent(text) + "</w:r>";
}

// An empty style leaves out w:pPr, and the paragraph falls back to the default style, Normal. The
// runs are inserted unescaped, so they must come from run.
std::string paragraph(std::string_view style, const std::string& runs) {
  std::string out = "<w:p>";
  if (!style.empty()) out += "<w:pPr><w:pStyle w:val=\"" + std::string(style) + "\"/></w:pPr>";
  return out + runs + "</w:p>\n";
}

// Gives the media type of the parts by extension, with overrides for the three that are more than
// plain XML. A renamed or added part in docxPackage needs the same change here.
std::string contentTypes() {
  return std::string(declaration) +
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "<Override PartName=\"/word/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
         "<Override PartName=\"/docProps/core.xml\" "
         "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
         "</Types>\n";
}

// The entry point of the package: a reader follows these targets, relative to the package root, to
// the main document and the title metadata.
std::string packageRelationships() {
  return std::string(declaration) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document.xml\"/>"
         "<Relationship Id=\"rId2\" "
         "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
         "Target=\"docProps/core.xml\"/>"
         "</Relationships>\n";
}

// The target is relative to the folder of document.xml, so it means word/styles.xml. Without this
// link the style ids used in the document would not resolve.
std::string documentRelationships() {
  return std::string(declaration) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
         "Target=\"styles.xml\"/>"
         "</Relationships>\n";
}

std::string coreProperties(const ExportedTranscript& transcript) {
  return std::string(declaration) +
         "<cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
         "<dc:title>" +
         xmlText(transcript.title) + "</dc:title></cp:coreProperties>\n";
}

// Calibri 11 pt with Russian proofing; a title, a quiet caveat and grey time codes.
std::string styles() {
  // Font sizes are in half-points (22 is 11 pt, 40 is 20 pt) and spacing in twentieths of a point
  // (120 is 6 pt); a line value of 264 with the auto rule means 264/240, or 1.1 lines. The ids
  // Title, Caveat and TimeCode must match the ones docxDocumentXml uses.
  return std::string(declaration) +
         "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:docDefaults><w:rPrDefault><w:rPr>"
         "<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:eastAsia=\"Calibri\" w:cs=\"Calibri\"/>"
         "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/><w:lang w:val=\"ru-RU\"/>"
         "</w:rPr></w:rPrDefault>"
         "<w:pPrDefault><w:pPr><w:spacing w:after=\"120\" w:line=\"264\" w:lineRule=\"auto\"/></w:pPr>"
         "</w:pPrDefault></w:docDefaults>"
         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
         "w:val=\"Normal\"/></w:style>"
         "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/>"
         "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/>"
         "<w:pPr><w:spacing w:after=\"240\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"40\"/><w:szCs w:val=\"40\"/>"
         "</w:rPr></w:style>"
         "<w:style w:type=\"paragraph\" w:styleId=\"Caveat\"><w:name w:val=\"Caveat\"/>"
         "<w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing w:before=\"120\" w:after=\"240\"/></w:pPr>"
         "<w:rPr><w:i/><w:color w:val=\"666666\"/></w:rPr></w:style>"
         "<w:style w:type=\"character\" w:styleId=\"TimeCode\"><w:name w:val=\"Time Code\"/>"
         "<w:rPr><w:color w:val=\"767676\"/></w:rPr></w:style>"
         "</w:styles>\n";
}

}  // namespace

std::string xmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachCodePoint(text, [&](char32_t point) {
    // True means the entity has been written already, so the character must not be added again.
    if (appendMarkupEntity(out, point)) return;
    // Quotes are escaped too, which lets the result stand inside an attribute value as well as in
    // element text.
    if (point == '"')
      out += "&quot;";
    else if (point == '\'')
      out += "&apos;";
    else
      appendUtf8(out, xmlCharacter(point) ? point : replacementCharacter);
  });
  return out;
}

std::string docxDocumentXml(const ExportedTranscript& transcript) {
  std::string body;
  body += paragraph("Title", run(transcript.title));
  // A transcript without a date gets no date paragraph at all, not an empty label.
  if (!transcript.date.empty()) body += paragraph("", run("Дата: " + transcript.date));
  body += paragraph("", run("Длительность: " + lengthText(transcript.duration)));
  body += paragraph("Caveat", run(transcript.caveat));
  // Each line becomes four runs, because formatting applies to a whole run: grey time code, a
  // blank, the bold voice with its colon, then the plain text with a leading blank.
  for (const ExportedLine& line : transcript.lines)
    body += paragraph("", run(timestamp(line.start), "<w:rStyle w:val=\"TimeCode\"/>") + run(" ") +
                              run(line.voice + ":", "<w:b/>") + run(" " + line.text));
  // A4 with 2 cm margins: without a section each program lays the text on its own default page.
  return std::string(declaration) +
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>\n" +
         body +
         "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
         "<w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:header=\"708\" "
         "w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>"
         "</w:body></w:document>\n";
}

std::string docxPackage(const ExportedTranscript& transcript) {
  // The part names are a contract with contentTypes and the two relationship parts, which refer to
  // them by path; a name changed here alone leaves a dangling reference.
  return zipArchive({{"[Content_Types].xml", contentTypes()},
                     {"_rels/.rels", packageRelationships()},
                     {"docProps/core.xml", coreProperties(transcript)},
                     {"word/_rels/document.xml.rels", documentRelationships()},
                     {"word/document.xml", docxDocumentXml(transcript)},
                     {"word/styles.xml", styles()}});
}

}  // namespace purrnote
