/*
 * Maps a built-in number format id to the format code it stands for, as a workbook of the Chinese
 * (PRC) locale shows it, with Chinese words and the yuan sign written as GBK byte escapes; the
 * result is read by NumberFormat like any stored code.
 */
#include "runtime/sheet/numfmt.h"

#include "runtime/sheet/numfmt/numfmt_internal.h"

namespace rt::sheet {

std::string builtin_format_code(int id) {
    // The built-in formats as a workbook of the Chinese (PRC) locale shows
    // them; ids without a code of their own are General.
    switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    // The second section is the negative one, which shows no minus of its own, so its escaped \-
    // prints one: -5 shows ￥-5.
    case 5: return "\"\xA3\xA4\"#,##0;\"\xA3\xA4\"\\-#,##0"; // ￥
    case 6: return "\"\xA3\xA4\"#,##0;[Red]\"\xA3\xA4\"\\-#,##0";
    case 7: return "\"\xA3\xA4\"#,##0.00;\"\xA3\xA4\"\\-#,##0.00";
    case 8: return "\"\xA3\xA4\"#,##0.00;[Red]\"\xA3\xA4\"\\-#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/?\?";
    case 14: return "yyyy/m/d";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "yyyy/m/d h:mm";
    case 27:
    case 36:
    case 50:
    case 52:
    case 57: return "yyyy\"" GBK_NIAN "\"m\"" GBK_YUE "\"";
    case 28:
    case 29:
    case 51:
    case 53:
    case 54:
    case 58: return "m\"" GBK_YUE "\"d\"" GBK_RI "\"";
    case 30: return "m-d-yy";
    case 31: return "yyyy\"" GBK_NIAN "\"m\"" GBK_YUE "\"d\"" GBK_RI "\"";
    case 32: return "h\"" GBK_SHI "\"mm\"" GBK_FEN "\"";
    case 33: return "h\"" GBK_SHI "\"mm\"" GBK_FEN "\"ss\"" GBK_MIAO "\"";
    case 34:
    // The nine bytes of 上午/下午 are the marker length format_date's AM/PM case tests for.
    case 55: return GBK_SHANGWU "/" GBK_XIAWU "h\"" GBK_SHI "\"mm\"" GBK_FEN "\"";
    case 35:
    case 56: return GBK_SHANGWU "/" GBK_XIAWU "h\"" GBK_SHI "\"mm\"" GBK_FEN "\"ss\"" GBK_MIAO "\"";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    // Four sections: the fourth holds @ and becomes the text section, and zero takes the third,
    // showing "-".
    case 41: return "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)";
    case 42: return "_(\"\xA3\xA4\"* #,##0_);_(\"\xA3\xA4\"* \\(#,##0\\);_(\"\xA3\xA4\"* \"-\"_);_(@_)";
    case 43: return "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)";
    case 44: return "_(\"\xA3\xA4\"* #,##0.00_);_(\"\xA3\xA4\"* \\(#,##0.00\\);_(\"\xA3\xA4\"* \"-\"??_);_(@_)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mmss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    // An empty code is General to NumberFormat, so id 0 and unknown ids show General.
    default: return "";
    }
}

} // namespace rt::sheet
