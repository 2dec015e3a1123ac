#!/usr/bin/python3
"""Remakes the readers' seed corpora in corpus/: workbooks written by openpyxl and LibreOffice,
their packages' parts, workbooks saved as one XML file (flat OpenDocument, Excel 2003 XML), XML
documents, ZIP files and CSV in each encoding the planner reads.

Needs python3-openpyxl and LibreOffice (soffice). Run from anywhere; it replaces the folders
xml_stream, workbook_xlsx, workbook_ods, workbook_xls, workbook_flat, zip and csv beside it (number_rules is
kept: those seeds are written by hand).

With --held-back it also writes the seeds in HELD_BACK: ordinary files that a reader of this
tree still fails on, to check a mended reader against; once it reads them, they leave the list.
"""

import datetime
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl
from openpyxl.styles import Alignment

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

HEADER = ["订单号", "客户", "目标织带长度（米）", "正常损耗（%）", "缩率", "松紧带开度",
          "整经机压轮周长（米）", "设定盘头数", "备注"]
JOBS = [
    ["A-1001", "华联织带", 100, 5, 1, 1, 1, 1, "样例"],
    ["A-1002", "东方, 织造", 1000, 3, 1.2, 1.5, 0.5, 4, '双"色"'],
    ["A-1003", "立新", 500, None, None, None, None, None, "留空"],
    ["A-1004", "永兴", 200, 120, 6, 1, 0.2, 0, "超出范围"],
]


def folder(name):
    path = os.path.join(CORPUS, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def write(path, data):
    seed = os.path.relpath(path, CORPUS)
    if seed in HELD_BACK and "--held-back" not in sys.argv:
        return
    with open(path, "wb") as out:
        out.write(data)


def workbooks(work):
    """The openpyxl workbooks: a plain one, and one with what readers trip on."""
    plain = openpyxl.Workbook()
    sheet = plain.active
    sheet.title = "任务"
    sheet.append(HEADER)
    for job in JOBS:
        sheet.append(job)
    plain_path = os.path.join(work, "plain.xlsx")
    plain.save(plain_path)

    book = openpyxl.Workbook()
    notes = book.active
    notes.title = "说明"
    notes.append(["本表没有表头"])
    hidden = book.create_sheet("隐藏")
    hidden.sheet_state = "hidden"
    hidden.append(HEADER)
    jobs = book.create_sheet("任务")
    jobs.append(["整经计划"])
    jobs.merge_cells("A1:C1")
    jobs.append(HEADER)
    for job in JOBS:
        jobs.append(job)
    jobs.append(["A-1005", "合并\r\n两行", 300, 0.05, 1, 1, 1, 2, "=C7*2"])
    jobs["D7"].number_format = "0%"
    jobs.merge_cells("B7:B8")
    jobs["B7"].alignment = Alignment(wrap_text=True)
    jobs.append(["A-1006", datetime.date(2026, 5, 1), datetime.time(13, 30),
                 datetime.datetime(2026, 5, 1, 13, 30), True, False, "#DIV/0!", None, "_x0041_"])
    jobs["A20"] = "最后"
    mixed_path = os.path.join(work, "mixed.xlsx")
    book.save(mixed_path)
    return plain_path, mixed_path


def office(work, source, kind):
    """The source converted by LibreOffice, with a profile of its own."""
    out = os.path.join(work, kind)
    os.makedirs(out, exist_ok=True)
    profile = "file://" + os.path.join(work, "profile")
    filters = {"xlsx": "xlsx:Calc MS Excel 2007 XML", "ods": "ods", "fods": "fods",
               "xls": "xls:MS Excel 97"}
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless",
                    "--convert-to", filters[kind], "--outdir", out, source],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    name = os.path.splitext(os.path.basename(source))[0] + "." + kind
    return os.path.join(out, name)


def protected_xls(work, source):
    """The source as an .xls whose structure is protected: LibreOffice encrypts it with the
    password that opens it unasked (RC4, FILEPASS version 1.1)."""
    flat = office(work, source, "fods")
    with open(flat, encoding="utf-8") as f:
        text = f.read()
    marked = os.path.join(work, "protected.fods")
    with open(marked, "w", encoding="utf-8") as f:
        f.write(text.replace("<office:spreadsheet>",
                             '<office:spreadsheet table:structure-protected="true">', 1))
    return office(work, marked, "xls")


def cryptoapi_xls(work, plain_xls):
    """The plain .xls encrypted with RC4 CryptoAPI (FILEPASS version 4.2, a 128-bit key) and the
    password that opens it unasked, as Excel saves a protected workbook: no program here writes
    one. The FILEPASS record takes the place of WRITEACCESS, of the same size, so that the
    stream and the sheets' offsets stay as they are."""
    import hashlib
    import struct

    import olefile

    def rc4(key, data):
        s = list(range(256))
        j = 0
        for i in range(256):
            j = (j + s[i] + key[i % len(key)]) & 255
            s[i], s[j] = s[j], s[i]
        out, i, j = bytearray(), 0, 0
        for byte in data:
            i = (i + 1) & 255
            j = (j + s[i]) & 255
            s[i], s[j] = s[j], s[i]
            out.append(byte ^ s[(s[i] + s[j]) & 255])
        return bytes(out)

    salt, verifier = b"cryptoapi salt!!", b"cryptoapi check!"
    hashed = hashlib.sha1(salt + "VelvetSweatshop".encode("utf-16-le")).digest()

    def key(block):
        return hashlib.sha1(hashed + struct.pack("<I", block)).digest()[:16]

    path = os.path.join(work, "cryptoapi.xls")
    shutil.copy(plain_xls, path)
    with olefile.OleFileIO(path, write_mode=True) as ole:
        stream = bytearray(ole.openstream("Workbook").read())
        at, records = 0, []
        while at + 4 <= len(stream):
            kind, size = struct.unpack_from("<HH", stream, at)
            records.append((kind, at + 4, size))
            at += 4 + size
        kind, data, size = next(r for r in records if r[0] == 0x005C)
        header = struct.pack("<8I", 4, 0, 0x6801, 0x8004, 128, 1, 0, 0)
        header += "B".encode("utf-16-le") + b"\0\0"  # the provider, named short to fit
        header += b"\0" * (size - 14 - 60 - len(header))
        sealed = rc4(key(0), verifier + hashlib.sha1(verifier).digest())
        filepass = struct.pack("<HHHII", 1, 4, 2, 4, len(header)) + header
        filepass += struct.pack("<I", 16) + salt + sealed[:16] + struct.pack("<I", 20) + sealed[16:]
        assert len(filepass) == size
        struct.pack_into("<H", stream, data - 4, 0x002F)
        stream[data:data + size] = filepass
        keystream = {}
        for kind, data, size in records[records.index((0x005C, data, size)) + 1:]:
            if kind in (0x0809, 0x002F, 0x00E1, 0x0138, 0x0194, 0x0195, 0x0196):
                continue
            for i in range(data + 4 if kind == 0x0085 else data, data + size):
                block = i // 1024
                if block not in keystream:
                    keystream[block] = rc4(key(block), bytes(1024))
                stream[i] ^= keystream[block][i % 1024]
        ole.write_stream("Workbook", bytes(stream))
    return path


# Seeds that a reader of this tree still fails on, written only with --held-back (none now).
HELD_BACK = set()

# The parts the readers read, of an .xlsx and of an .ods.
READ_PARTS = ("[Content_Types].xml", "_rels/", "xl/", "mimetype", "content.xml")


def parts(package):
    """The package as the parts an input names (package.h): only those the readers read."""
    data = bytearray(b"parts\0")
    with zipfile.ZipFile(package) as archive:
        for info in archive.infolist():
            name = info.filename
            if name.startswith(READ_PARTS) and not name.startswith("xl/theme/"):
                data += name.encode() + b"\0" + archive.read(name) + b"\0"
    return bytes(data)


ODS_NS = (b'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          b'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          b'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
          b'xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" '
          b'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"')
XLSX_NS = b'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
XLSX_REL = b"http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def small_parts():
    """Packages of a few parts written here, each holding what the readers count and repeat:
    small, so that the fuzzer changes mostly what matters."""
    ods = [
        (b"mimetype", b"application/vnd.oasis.opendocument.spreadsheet"),
        (b"content.xml", b"<office:document-content " + ODS_NS + b"><office:automatic-styles>"
         b'<number:percentage-style style:name="P"><number:number/></number:percentage-style>'
         b'<style:style style:name="c1" style:family="table-cell" style:data-style-name="P"/>'
         b"</office:automatic-styles><office:body><office:spreadsheet>"
         b'<table:table table:name="notes"><table:table-row>'
         b"<table:table-cell><text:p>no header</text:p></table:table-cell></table:table-row>"
         b'</table:table><table:table table:name="jobs">'
         b'<table:table-column table:number-columns-repeated="3"/><table:table-row>'
         b'<table:table-cell table:number-columns-spanned="2" table:number-rows-spanned="2">'
         b"<text:p>length</text:p></table:table-cell><table:covered-table-cell/>"
         b'<table:table-cell office:value-type="string"><text:p>loss</text:p>'
         b"</table:table-cell></table:table-row>"
         b'<table:table-row table:number-rows-repeated="3"><table:covered-table-cell/>'
         b'<table:table-cell table:number-columns-repeated="2" office:value-type="float" '
         b'office:value="1.5"><text:p>1.5</text:p></table:table-cell>'
         b'<table:table-cell table:style-name="c1" office:value-type="percentage" '
         b'office:value="0.05"><text:p>5%</text:p></table:table-cell></table:table-row>'
         b'<table:table-row table:number-rows-repeated="2"><table:table-cell '
         b'table:number-columns-repeated="16384"/></table:table-row><table:table-row>'
         b'<table:table-cell table:number-columns-repeated="3"/><table:table-cell '
         b'office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p>'
         b"</table:table-cell></table:table-row></table:table>"
         b'<table:table table:name="next"><table:table-row><table:table-cell '
         b'office:value-type="date" office:date-value="2026-05-01"><text:p>x</text:p>'
         b"</table:table-cell></table:table-row></table:table>"
         b"</office:spreadsheet></office:body></office:document-content>"),
    ]
    xlsx = [
        (b"[Content_Types].xml", b"<Types/>"),
        (b"_rels/.rels", b'<Relationships><Relationship Id="r1" Type="' + XLSX_REL +
         b'/officeDocument" Target="xl/workbook.xml"/></Relationships>'),
        (b"xl/workbook.xml", b"<workbook " + XLSX_NS + b' xmlns:r="' + XLSX_REL + b'"><sheets>'
         b'<sheet name="hidden" sheetId="2" state="hidden" r:id="r2"/>'
         b'<sheet name="jobs" sheetId="1" r:id="r1"/></sheets></workbook>'),
        (b"xl/_rels/workbook.xml.rels", b'<Relationships><Relationship Id="r1" Type="' +
         XLSX_REL + b'/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="r2" Type="' +
         XLSX_REL + b'/worksheet" Target="/xl/worksheets/sheet2.xml"/><Relationship Id="s" '
         b'Type="' + XLSX_REL + b'/sharedStrings" Target="sharedStrings.xml"/>'
         b'<Relationship Id="t" Type="' + XLSX_REL + b'/styles" Target="styles.xml"/>'
         b"</Relationships>"),
        (b"xl/sharedStrings.xml", b"<sst " + XLSX_NS + b'><si><t>length</t></si><si><r><t>lo'
         b'</t></r><r><t xml:space="preserve">ss </t></r></si><si><t>_x000D__x0041__x_</t>'
         b"</si></sst>"),
        (b"xl/styles.xml", b"<styleSheet " + XLSX_NS + b'><numFmts count="1"><numFmt '
         b'numFmtId="164" formatCode="yyyy-mm-dd hh:mm"/></numFmts><cellXfs count="3"><xf/>'
         b'<xf numFmtId="9"/><xf numFmtId="164"/></cellXfs></styleSheet>'),
        (b"xl/worksheets/sheet1.xml", b"<worksheet " + XLSX_NS + b"><sheetData>"
         b'<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c></row>'
         b'<row r="3"><c r="B3"><v>1.5</v></c><c r="C3" s="1"><v>0.05</v></c><c r="D3" s="2">'
         b'<v>46143.5</v></c><c r="E3" t="b"><v>1</v></c><c r="F3" t="e"><v>#DIV/0!</v></c>'
         b'<c r="G3" t="str"><f>A1</f><v>x</v></c><c r="H3" t="inlineStr"><is><t>y</t></is>'
         b'</c><c r="I3" t="s"><v>2</v></c></row><row r="20"><c r="XFD20">'
         b"<v>1</v></c></row></sheetData>"
         b'<mergeCells count="2"><mergeCell ref="A1:B2"/><mergeCell ref="C3:C5"/>'
         b"</mergeCells></worksheet>"),
        (b"xl/worksheets/sheet2.xml", b"<worksheet " + XLSX_NS + b"><sheetData><row>"
         b"<c><v>2</v></c></row></sheetData></worksheet>"),
    ]
    return {name: b"parts\0" + b"".join(n + b"\0" + d + b"\0" for n, d in package)
            for name, package in (("workbook_ods/small.parts", ods),
                                  ("workbook_xlsx/small.parts", xlsx))}


EXCEL_2003 = ('<?xml version="1.0"?>\n<?mso-application progid="Excel.Sheet"?>\n'
              '<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" '
              'xmlns:x="urn:schemas-microsoft-com:office:excel" '
              'xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">'
              '<Styles><Style ss:ID="Default"/><Style ss:ID="p"><NumberFormat ss:Format="Percent"/>'
              '</Style><Style ss:ID="d" ss:Parent="Default"><NumberFormat '
              'ss:Format="yyyy-mm-dd"/></Style><Style ss:ID="t"><NumberFormat '
              'ss:Format="Short Time"/></Style></Styles>'
              '<Worksheet ss:Name="hidden"><Table><Row><Cell><Data ss:Type="Number">1</Data>'
              '</Cell></Row></Table><WorksheetOptions xmlns="urn:schemas-microsoft-com:office:excel">'
              '<Visible>SheetHidden</Visible></WorksheetOptions></Worksheet>'
              '<Worksheet ss:Name="jobs"><Table><Column ss:Span="2"/>'
              '<Row><Cell ss:MergeAcross="1" ss:MergeDown="1"><Data ss:Type="String">length</Data>'
              '</Cell><Cell><Data ss:Type="String">loss</Data></Cell></Row>'
              '<Row ss:Index="3" ss:Span="2"><Cell ss:Index="3" ss:StyleID="p">'
              '<Data ss:Type="Number">0.05</Data></Cell><Cell ss:StyleID="d">'
              '<Data ss:Type="DateTime">2026-05-01T00:00:00.000</Data></Cell><Cell ss:StyleID="t">'
              '<Data ss:Type="DateTime">1899-12-31T13:30:00.000</Data></Cell>'
              '<Cell ss:Formula="=1"><Data ss:Type="Boolean">1</Data></Cell>'
              '<Cell><Data ss:Type="Error">#DIV/0!</Data><Comment><ss:Data>note</ss:Data></Comment>'
              '</Cell><Cell><ss:Data ss:Type="String" xmlns="http://www.w3.org/TR/REC-html40">'
              '<B>rich</B> text</ss:Data></Cell></Row>'
              '<Row ss:Index="20"><Cell ss:Index="16384"><Data ss:Type="Number">1</Data>'
              '</Cell></Row></Table></Worksheet></Workbook>')

# A flat spreadsheet of the same shape as the small .ods package: the content's root renamed,
# with the document's kind on it.
FLAT_ODS = ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document ' + ODS_NS.decode() +
            ' office:mimetype="application/vnd.oasis.opendocument.spreadsheet"><office:styles>'
            '<number:date-style style:name="D"><number:year/></number:date-style>'
            '<style:style style:name="cd" style:family="table-cell" style:data-style-name="D"/>'
            '</office:styles><office:body><office:spreadsheet><table:table table:name="jobs">'
            '<table:table-row><table:table-cell table:number-columns-spanned="2" '
            'table:number-rows-spanned="2"><text:p>length</text:p></table:table-cell>'
            '<table:covered-table-cell/><table:table-cell table:style-name="cd" '
            'office:value-type="float" office:value="46143"><text:p>x</text:p>'
            '</table:table-cell></table:table-row><table:table-row '
            'table:number-rows-repeated="3"><table:table-cell office:value-type="percentage" '
            'office:value="0.05"><text:p>5%</text:p></table:table-cell></table:table-row>'
            '</table:table></office:spreadsheet></office:body></office:document>')


def flat_seeds(office_fods):
    out = folder("workbook_flat")
    write(os.path.join(out, "office-mixed.fods"), read(office_fods))
    write(os.path.join(out, "small.fods"), FLAT_ODS.encode())
    write(os.path.join(out, "small-utf16.fods"),
          FLAT_ODS.replace('encoding="UTF-8"', 'encoding="UTF-16"').encode("utf-16"))
    write(os.path.join(out, "excel-2003.xml"), EXCEL_2003.encode())
    write(os.path.join(out, "excel-2003-prefixed.xls"),
          EXCEL_2003.replace('xmlns="urn:schemas-microsoft-com:office:spreadsheet" ', "")
          .replace("<", "<ss:").replace("<ss:/", "</ss:").replace("<ss:?", "<?")
          .replace("<ss:ss:", "<ss:").replace("</ss:ss:", "</ss:").encode())
    write(os.path.join(out, "excel-2003-utf16.xls"),
          EXCEL_2003.replace('<?xml version="1.0"?>', '<?xml version="1.0" encoding="UTF-16"?>')
          .encode("utf-16"))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def xml_seeds():
    # Three bytes first: the blocks' largest size (as a power of two), their order, and the
    # depth at which elements are taken whole.
    documents = {
        "sheet.xml": b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
        b'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
        b'<sheetData><row r="1" spans="1:3"><c r="A1" t="s"><v>0</v></c>'
        b'<c r="B1" t="inlineStr"><is><t xml:space="preserve"> a &amp; b </t></is></c>'
        b'<c r="C1"><f>A1*2</f><v>2.5E-3</v></c></row>'
        b'<row r="3"><c r="A3" t="b"><v>1</v></c></row></sheetData>'
        b'<mergeCells count="1"><mergeCell ref="A1:B2"/></mergeCells></worksheet>',
        "entities.xml": b'<?xml version="1.0"?>\n<!DOCTYPE sst [\n'
        b'<!ENTITY co "Vantrel &#x7EC7;&#24102;">\n<!ENTITY two "&co;&co;">\n]>\n'
        b'<sst count="2"><si><t>&two; &lt;&gt;&quot;&apos; &#13;&#x1F600;</t></si>'
        b'<si><r><rPr><b/></rPr><t>_x000D_ _x0041_</t></r></si><!-- comment --><?pi data?>'
        b'<si><t><![CDATA[<not markup> ]]]]></t></si></sst>',
        "namespaces.xml": b'<a:root xmlns:a="urn:a" xmlns="urn:default" b:x="1" '
        b'xmlns:b="urn:b">\r\n<child attr="&#9;tab&#10;line\tx\ny">text\r\nmore</child>'
        b'<a:empty/><inner xmlns="" xmlns:a="urn:other"><a:deep/></inner></a:root>',
        "utf16.xml": '<?xml version="1.0" encoding="UTF-16"?><表 名="工作表"><行>一</行></表>'
        .encode("utf-16"),
        "table.xml": b'<office:document-content '
        b'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
        b'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
        b'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body>'
        b'<office:spreadsheet><table:table table:name="&#20219;&#21153;">'
        b'<table:table-row table:number-rows-repeated="2"><table:table-cell '
        b'office:value-type="float" office:value="1.5" table:number-columns-spanned="2">'
        b'<text:p>1.5<text:s text:c="3"/>x<text:tab/></text:p></table:table-cell>'
        b'<table:covered-table-cell/><table:table-cell table:number-columns-repeated="1024"/>'
        b'</table:table-row></table:table></office:spreadsheet></office:body>'
        b'</office:document-content>',
    }
    out = folder("xml_stream")
    for i, (name, document) in enumerate(documents.items()):
        control = bytes([i * 3 % 13, 17 * i + 5, (i % 3) + 1])
        write(os.path.join(out, name), control + document)


def zip_seeds(plain_xlsx):
    out = folder("zip")
    write(os.path.join(out, "plain.xlsx"), read(plain_xlsx))
    for name, options in {
        "stored.zip": dict(compression=zipfile.ZIP_STORED),
        "deflated.zip": dict(compression=zipfile.ZIP_DEFLATED),
    }.items():
        data = io.BytesIO()
        with zipfile.ZipFile(data, "w", **options) as archive:
            archive.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
            archive.writestr("content.xml", "<a>" + "重复的行 " * 40 + "</a>")
            archive.writestr("empty", "")
            archive.writestr("folder/", "")
        write(os.path.join(out, name), data.getvalue())
    # Sizes in the ZIP64 extra field, and one written to a stream that cannot seek back: its
    # sizes in a data descriptor after the data.
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as archive:
        with archive.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as part:
            part.write(b"<worksheet><sheetData/></worksheet>")
    write(os.path.join(out, "zip64.zip"), data.getvalue())

    class Unseekable(io.RawIOBase):
        def __init__(self):
            self.data = bytearray()

        def writable(self):
            return True

        def write(self, b):
            self.data += b
            return len(b)

    stream = Unseekable()
    with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("[Content_Types].xml", "<Types/>")
        archive.writestr("_rels/.rels", "<Relationships/>")
    write(os.path.join(out, "descriptor.zip"), bytes(stream.data))


def csv_seeds():
    out = folder("csv")
    text = "\r\n".join(
        ",".join('"' + str(v).replace('"', '""') + '"' if v is not None and any(
            c in str(v) for c in ',"\n') else ("" if v is None else str(v)) for v in row)
        for row in [HEADER] + JOBS) + "\r\n"
    write(os.path.join(out, "utf8.csv"), text.encode("utf-8"))
    write(os.path.join(out, "utf8-bom.csv"), b"\xef\xbb\xbf" + text.encode("utf-8"))
    write(os.path.join(out, "gb18030.csv"), text.encode("gb18030"))
    write(os.path.join(out, "gbk.csv"), b"\x80" + text.encode("gbk"))  # the euro sign first
    write(os.path.join(out, "shift_jis.csv"), "長さ,損失\r\n100,5\r\n".encode("cp932"))
    write(os.path.join(out, "utf16le.csv"), text.replace(",", "\t").encode("utf-16"))
    write(os.path.join(out, "utf16be.csv"), b"\xfe\xff" + text.encode("utf-16-be"))
    write(os.path.join(out, "semicolons.csv"),
          ("标题\n" + text.replace(",", ";").replace("\r\n", "\n")).encode("utf-8"))
    write(os.path.join(out, "quoted.csv"),
          'length,loss,"two\r\nlines",""""\n1,2,"a,b",\n\n3,4\r\n'.encode("utf-8"))


def html_seeds():
    """Web pages as ERPs export them, in the encodings they say, and tag soup."""
    out = folder("html_table")
    head = ('<html xmlns:x="urn:schemas-microsoft-com:office:excel"><head>\n'
            '<meta http-equiv="Content-Type" content="text/html; charset=%s">\n'
            '<style>td { mso-number-format:\\@; }</style></head><body>\n')
    erp = ('<table border=1>\n<tr><td colspan=9 align=center>生产计划&nbsp;2026-05-01</td></tr>\n'
           '<tr><th>订单号</th><th>客户</th><th>目标织带长度（米）</th><th>正常损耗（%）</th>'
           '<th>缩率</th><th>松紧带开度</th><th>整经机压轮周长（米）</th><th>设定盘头数</th>'
           '<th>备注</th></tr>\n'
           '<tr><td>A-1001</td><td rowspan=2>华联&amp;东方</td><td x:num="100">100</td><td>5</td>'
           '<td>1</td><td>1</td><td>1</td><td>1</td><td>加急<br>双色 &yen;&#x4E2D;&#150;</td></tr>\n'
           '<tr><td>A-1002<td>1000<td>3<td>1.2<td>1.5<td>0.5<td>4<td>&nbsp;\n'
           '</table></body></html>\n')
    write(os.path.join(out, "erp-utf8.xls"), (head % "utf-8" + erp).encode("utf-8"))
    write(os.path.join(out, "erp-gbk.xls"), (head % "gbk" + erp).encode("gb18030"))
    write(os.path.join(out, "erp-utf16le.xls"),
          b"\xff\xfe" + (head % "utf-16" + erp).encode("utf-16-le"))
    write(os.path.join(out, "soup.html"), (
        '<!DOCTYPE html>\n<TABLE><CAPTION>c</CAPTION><THEAD><TR><TH>a<TH COLSPAN=2>b<TBODY>'
        '<TR><TD ROWSPAN=3>x<TD title="a>b">1<td class=\'q\'>2<tr><td>3<td>'
        '<script>var s="<td>";</script>4'
        '<tr><td><table><tr><td>inner<td rowspan=2>r</table>o<td><!-- </td> --><p>p</p>'
        '<div>d</div><style>td{}</style><tr><td>&amp &lt;x&gt; &#0; &#xD800; &bogus;'
        '<tfoot><tr><td>f</table><table><tr><td>second</td></tr></table>').encode("utf-8"))
    write(os.path.join(out, "meta-charset.html"), (
        "<meta charset=gb2312><table><tr><td>订单</td><td>长度</td></tr>"
        "<tr><td>甲</td><td>10</td></tr></table>").encode("gb18030"))


def main():
    if shutil.which("soffice") is None:
        sys.exit("make_seeds.py: LibreOffice (soffice) is needed")
    with tempfile.TemporaryDirectory() as work:
        plain, mixed = workbooks(work)
        office_xlsx = office(work, mixed, "xlsx")
        office_ods = office(work, mixed, "ods")
        office_xls = office(work, mixed, "xls")
        office_fods = office(work, mixed, "fods")
        plain_ods = office(work, plain, "ods")
        plain_xls = office(work, plain, "xls")
        protected = protected_xls(work, plain)
        cryptoapi = cryptoapi_xls(work, plain_xls)

        out = folder("workbook_xlsx")
        write(os.path.join(out, "openpyxl-plain.xlsx"), read(plain))
        write(os.path.join(out, "openpyxl-mixed.xlsx"), read(mixed))
        write(os.path.join(out, "office-mixed.xlsx"), read(office_xlsx))
        write(os.path.join(out, "openpyxl-mixed.parts"), parts(mixed))
        write(os.path.join(out, "office-mixed.parts"), parts(office_xlsx))

        out = folder("workbook_ods")
        write(os.path.join(out, "office-plain.ods"), read(plain_ods))
        write(os.path.join(out, "office-mixed.ods"), read(office_ods))
        write(os.path.join(out, "office-plain.parts"), parts(plain_ods))
        write(os.path.join(out, "office-mixed.parts"), parts(office_ods))

        out = folder("workbook_xls")
        write(os.path.join(out, "office-plain.xls"), read(plain_xls))
        write(os.path.join(out, "office-mixed.xls"), read(office_xls))
        write(os.path.join(out, "office-protected.xls"), read(protected))
        write(os.path.join(out, "cryptoapi-plain.xls"), read(cryptoapi))

        flat_seeds(office_fods)
        zip_seeds(plain)
    for name, data in small_parts().items():
        write(os.path.join(CORPUS, name), data)
    xml_seeds()
    csv_seeds()
    html_seeds()


if __name__ == "__main__":
    main()
