#!/usr/bin/env bash
# Makes codepage_1251_biff5.xls beside this script: a spreadsheet program
# installed on the machine (ssconvert, Debian package gnumeric) writes a
# small Russian sheet as an Excel 95 workbook (BIFF5). Run under a Russian
# locale, it writes its texts in code page 1251: the sheet name Счёт, names
# in column A and, in column B, amounts in the format #,##0.00\ "р.".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/locale"
localedef -i ru_RU -f UTF-8 "$work/locale/ru_RU.UTF-8"
python3 - "$work/ru.xlsx" <<'PY'
import sys, zipfile
out = sys.argv[1]
ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
pkg = "http://schemas.openxmlformats.org/package/2006/relationships"
ct = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      '<Default Extension="xml" ContentType="application/xml"/>'
      '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
      '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
      '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
      '</Types>')
rels = f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{pkg}"><Relationship Id="rId1" Type="{rel}/officeDocument" Target="xl/workbook.xml"/></Relationships>'
wb = f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{ns}" xmlns:r="{rel}"><sheets><sheet name="Счёт" sheetId="1" r:id="rId1"/></sheets></workbook>'
wbrels = (f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{pkg}">'
          f'<Relationship Id="rId1" Type="{rel}/worksheet" Target="worksheets/sheet1.xml"/>'
          f'<Relationship Id="rId2" Type="{rel}/styles" Target="styles.xml"/></Relationships>')
styles = (f'<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="{ns}"><numFmts count="1">'
          '<numFmt numFmtId="164" formatCode="#,##0.00\\ &quot;р.&quot;"/></numFmts>'
          '<fonts count="1"><font><sz val="10"/><name val="Arial"/></font></fonts>'
          '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
          '<borders count="1"><border/></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
          '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
          '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs></styleSheet>')
def s(r, t): return f'<c r="{r}" t="inlineStr"><is><t>{t}</t></is></c>'
rows = ('<row r="1">' + s("A1", "Клиент") + s("B1", "Сумма") + '</row>'
        '<row r="2">' + s("A2", "Иванов И.И.") + '<c r="B2" s="1"><v>1234567.89</v></c></row>'
        '<row r="3">' + s("A3", "Петров П.П.") + '<c r="B3" s="1"><v>-42.5</v></c></row>')
sheet = f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{ns}"><sheetData>{rows}</sheetData></worksheet>'
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in [("[Content_Types].xml", ct), ("_rels/.rels", rels), ("xl/workbook.xml", wb),
                       ("xl/_rels/workbook.xml.rels", wbrels), ("xl/styles.xml", styles), ("xl/worksheets/sheet1.xml", sheet)]:
        z.writestr(name, data.encode("utf-8"))
PY
LOCPATH="$work/locale" LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 \
    ssconvert --export-type=Gnumeric_Excel:excel_biff7 "$work/ru.xlsx" "$work/ru.xls" >/dev/null 2>&1
cp "$work/ru.xls" "$here/codepage_1251_biff5.xls"
