#include "runtime/sheet/limits.h"
#include "runtime/sheet/numfmt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    double value;
    const char* code;
    const char* shown;
    bool date1904 = false;
};

} // namespace

TEST(NumberFormat, TextEachFormatCodeShows) {
    const Case cases[] = {
        // General: plain digits for whole numbers, 15 significant digits at most.
        {13800138000, "", "13800138000"},
        {13800138000, "General", "13800138000"},
        {110101199001011008.0, "General", "110101199001011000"},
        {-110101199001011008.0, "", "-110101199001011000"},
        {6150.5, "General", "6150.5"},
        {0.1 + 0.2, "General", "0.3"},
        {0, "General", "0"},
        // Decimal places, rounding half away from zero on the 15-digit form.
        {5000.5, "0", "5001"},
        {-5000.5, "0", "-5001"},
        {2.675, "0.00", "2.68"},
        {1.005, "0.00", "1.01"},
        {-2.675, "0.00", "-2.68"},
        {0.006, "0.00", "0.01"},
        {0.004, "0.00", "0.00"},
        {0.5, "#.00", ".50"},
        {12.5, ".00", "12.50"},
        {1.5, "0.0#", "1.5"},
        {1.25, "0.0#", "1.25"},
        {7, "000", "007"},
        {12345.678, "#,##0.00", "12,345.68"},
        {6150.5, "#,##0.00", "6,150.50"},
        {999.995, "#,##0.00", "1,000.00"},
        {1234567, "#,##0", "1,234,567"},
        {-1234567.891, "#,##0.00", "-1,234,567.89"},
        {0, "#,##0.00", "0.00"},
        {123, "#,##0", "123"},
        {12345678, "#,##0,", "12,346"},
        {12345678, "0.0,,\"M\"", "12.3M"},
        // Sections: negative without its minus, zero, the text section unused.
        {-5, "0.00;(0.00)", "(5.00)"},
        {5, "0.00;(0.00)", "5.00"},
        {0, "0.00;(0.00);\"-\"", "-"},
        {0, "#,##0.00_);[Red](#,##0.00);\"zero\"", "zero"},
        {-1234.5, "#,##0.00_);[Red](#,##0.00)", "(1,234.50)"},
        {1234.5, "#,##0.00_);[Red](#,##0.00)", "1,234.50"},
        {3, "0;-0;0;\"text\"@", "3"},
        {-3, "[Blue]0;[Red]-0", "-3"},
        {42, "@", "42"},
        {150, "[>100]\"big\";[<=100]\"small\"", "big"},
        {50, "[>100]\"big\";[<=100]\"small\"", "small"},
        // Literal text, escapes, padding and fill, currency and locale tags.
        {6150.5, "#,##0.00\"元\"", "6,150.50元"},
        {6150.5, "\\$#,##0.00", "$6,150.50"},
        {6150.5, "[$￥-804]#,##0.00", "￥6,150.50"},
        {-6150.5, "\"￥\"#,##0.00", "-￥6,150.50"},
        {5, "0\" 人\"", "5 人"},
        {-5, "0\\元;(0)\\元", "(5)元"},
        {1234.5, "_(* #,##0.00_)", "1,234.50"},
        {0, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)", "-"},
        {-12, "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)", "(12)"},
        // Percentages and exponents.
        {0.15, "0%", "15%"},
        {0.155, "0%", "16%"},
        {0.12345, "0.00%", "12.35%"},
        {-0.5, "0%", "-50%"},
        {12345, "0.00E+00", "1.23E+04"},
        {0.000123, "0.00E+00", "1.23E-04"},
        {9.995, "0.00E+00", "1.00E+01"},
        {0, "0.00E+00", "0.00E+00"},
        {12345, "##0.0E+0", "12.3E+3"},
        // Dates and times by their parts.
        {46361, "yyyy\"年\"m\"月\"d\"日\"", "2026年12月5日"},
        {46361, "yyyy-mm-dd", "2026-12-05"},
        {46361, "yy/m/d", "26/12/5"},
        {46361, "d-mmm-yy", "5-Dec-26"},
        {46361, "dddd, mmmm d", "Saturday, December 5"},
        {46361.75, "yyyy/m/d h:mm", "2026/12/5 18:00"},
        {46361.75, "h:mm AM/PM", "6:00 PM"},
        {46361.25, "hh:mm:ss AM/PM", "06:00:00 AM"},
        {0.5104166666666666, "h:mm:ss", "12:15:00"},
        {1.5, "[h]:mm", "36:00"},
        {0.0006944444444444445, "mm:ss", "01:00"},
        {60, "yyyy-mm-dd", "1900-02-29"},
        {61, "yyyy-mm-dd", "1900-03-01"},
        {59, "yyyy-mm-dd", "1900-02-28"},
        {44899, "yyyy\"年\"m\"月\"d\"日\"", "2026年12月5日", true},
        {0, "yyyy-mm-dd", "1904-01-01", true},
        {46361, "[$-804]yyyy\"年\"m\"月\"d\"日\";@", "2026年12月5日"},
        {46361.5, "上午/下午h\"时\"mm\"分\"", "下午12时00分"},
        {-1, "yyyy-mm-dd", "-1"},
        {-1, "[$-F800]dddd", "-1"},
        // Literal text holding a slash is no fraction.
        {1234.5678, "#,##0\" 元/月\"", "1,235 元/月"},
        {2.5, "0.00\" m/s\"", "2.50 m/s"},
        {12.25, "0.0\\/\\h", "12.3/h"},
        // General below 1E-9 takes an exponent, above it the digits.
        {0.00001234, "General", "0.00001234"},
        {1e-7, "General", "0.0000001"},
        {1e-9, "General", "0.000000001"},
        {0.000000001234567, "General", "0.000000001234567"},
        {1.5e-10, "General", "1.5E-10"},
        {-1.5e-10, "", "-1.5E-10"},
        // A time rounds to the finest unit it shows (a second, or the shown
        // digits of one) before it is split; the units above are not rounded.
        {1234.5678, "mm:ss.00", "37:37.92"},
        {0.00001, "[h]:mm:ss.000", "0:00:00.864"},
        {0.5678, "h:mm:ss", "13:37:38"},
        {0.0854629, "h:mm:ss", "2:03:04"},
        {0.0854629, "[h]:mm:ss", "2:03:04"},
        {-0.0854629, "[h]:mm:ss", "-2:03:04"},
        {-0.000001, "[h]:mm:ss", "0:00:00"},
        {-1e300, "[h]:mm", "-1E+300"},
        {0.999999, "h:mm:ss.00", "23:59:59.91"},
        {42354.666666666657, "yyyy-mm-dd h:mm", "2015-12-16 16:00"},
        {45292.7083333333, "yyyy\"年\"m\"月\"d\"日\" h\"时\"mm\"分\"", "2024年1月1日 17时00分"},
        {0.0032134017094, "h:mm:ss", "0:04:38"},
        {0.0032134017094, "h:mm:ss.00", "0:04:37.64"},
        {0.0032134017094, "h:mm:ss.000", "0:04:37.638"},
        {12345.6789, "h:mm:ss", "16:17:37"},
        {45292.70810185185, "h:mm", "16:59"},         // 16:59:40
        {45292.99999999, "yyyy-mm-dd", "2024-01-02"}, // 23:59:59.999 is the next day
        {2.99999999, "[h]:mm", "72:00"},
        {2.9999, "[h]:mm", "71:59"},
        // m is a minute after an hour or a second and before a second.
        {0.5678, "s:m", "38:37"},
        {0.5678, "m:s", "37:38"},
        {0.5678, "h:m:s", "13:37:38"},
        // AM/PM, in a Chinese locale 上午 and 下午.
        {0.75, "h:mm am/pm", "6:00 PM"},
        {0.75, "[$-804]AM/PM h\"时\"mm\"分\"", "下午 6时00分"},
        {0.25, "[$-404]AM/PM h:mm", "上午 6:00"},
        {0.75, "[$-409]h:mm AM/PM", "6:00 PM"},
        // Chinese numerals: counted, the capitals of amounts, full width;
        // in dates the year read digit by digit.
        {1234, "[DBNum1][$-804]General", "一千二百三十四"},
        {1234, "[DBNum2][$-804]General", "壹仟贰佰叁拾肆"},
        {1234, "[DBNum3][$-804]General", "１２３４"},
        {10, "[DBNum1][$-804]General", "一十"},
        {1004, "[DBNum1][$-804]General", "一千〇四"},
        {100000, "[DBNum1][$-804]General", "一十万"},
        {120034, "[DBNum2][$-804]General", "壹拾贰万零叁拾肆"},
        {-12.5, "[DBNum1][$-804]General", "-一十二．五"},
        {1234, "[DBNum1][$-804]0.00", "一千二百三十四．〇〇"},
        {45292, "[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", "二〇二四年一月一日"},
        {45657.5, "[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\" h:mm", "二〇二四年十二月三十一日 一十二:〇"},
        // Hours, minutes and seconds each read as a number.
        {0.5673611111111111, "[DBNum1][$-804]h\"时\"mm\"分\"", "一十三时三十七分"},
        {0.5034722222222222, "[DBNum1][$-804]h:mm:ss", "一十二:五:〇"},
        {0.5, "[DBNum2][$-804]h:mm", "壹拾贰:零"},
        {0.5, "[DBNum3][$-804]h:mm", "１２:００"},
        {1.5, "[DBNum1][$-804][h]", "三十六"},
        {45657, "[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", "贰零贰肆年拾贰月叁拾壹日"},
        {45292, "[$-1E000804]yyyy\\年m\\月d\\日", "二〇二四年一月一日"}, // the numerals in the locale tag
        {45657, "[$-1F000804]yyyy\\年m\\月d\\日", "贰零贰肆年拾贰月叁拾壹日"},
        {45292, "[$-1E000409]yyyy-m-d", "2024-1-1"},
        // Fractions; the alignment spaces of ? places print nothing.
        {1.25, "# ?/?", "1 1/4"},
        {3.14159, "# ?\?/?\?", "3 14/99"},
        {0.5, "?/?", "1/2"},
        {2.5, "# ?/4", "2 2/4"},
        // The whole part groups thousands; without a whole place the fraction
        // is improper; a numerator past 2^63 shows General.
        {314159.26535, "#,### ?\?/?\?", "314,159 13/49"},
        {1234567.5, "#,##0 ?/?", "1,234,567 1/2"},
        {25.5, "?/?", "51/2"},
        {25.5, "?/4", "102/4"},
        {-25.5, "?\?/?\?", "-51/2"},
        {1e14, "?/?", "100000000000000/1"},
        {1e14, "?/99999", "100000000000000"},
        {-0.001, "# ?/?", "0"},
        {1.25, "?/?", "5/4"},
        {-1.25, "# ?/?", "-1 1/4"},
        {0.5, "# ?/?", "1/2"},
        {2, "# ?/?", "2"},
        {0.999, "# ?/?", "1"},
        {0, "# ?/?", "0"},
        {0.3333, "0 00/00", "0 01/03"},
        {1234.5, "# ?/?\" kg\"", "1234 1/2 kg"},
        // A condition no section is for: General.
        {10, "[<10]#\" Wow\"", "10"},
        {5, "[>10]0;0.0", "5.0"},
        // A first section whose condition compares with zero is the negative
        // one and shows no minus; any other condition keeps it.
        {-5, "[<0]\"负数\";0", "负数"},
        {-5, "[Red][<0]0.00;[Blue][>0]0.00;0.00", "5.00"},
        {-5, "[<0]\"\";0%", ""},
        {-5, "[<=0]0;0", "5"},
        {-11, "[<-10]#\" Wow\"", "-11 Wow"},
        {-5, "[<>0]0", "-5"},
        {5, "[<0]\"负数\";0", "5"},
        // The sign is decided after rounding: what shows as zero has none.
        {-0.0017399, "0%", "0%"},
        {-0.004, "\"￥\"#,##0.00", "￥0.00"},
        {-0.4, "#,##0", "0"},
        {-0.00004, "0.00E+00", "-4.00E-05"},
        {-0.4, "[DBNum1][$-804]0", "〇"},
        {-0.5, "#,##0", "-1"},
        {-0.004, "0.00;(0.00)", "(0.00)"},
        // Chinese weekday names whatever the tag; day and month names in
        // Chinese under a Chinese locale tag, in English without one.
        {45292, "aaaa", "星期一"},
        {45292, "[$-804]aaaa", "星期一"},
        {45292, "[$-404]aaaa;@", "星期一"},
        {45292, "[$-409]aaa", "一"},
        {45298, "aaaa", "星期日"},
        {45292, "[$-804]dddd", "星期一"},
        {45292, "[$-804]ddd", "一"},
        {45292, "[$-C04]dddd", "星期一"},
        {45363, "[$-804]mmmm", "三月"},
        {45363, "[$-804]mmm", "3月"},
        {45363, "[$-804]mmmmm", "三"},
        {45637, "[$-1004]mmmm", "十二月"},
        {45637, "[$-1404]mmmm", "十二月"},
        {45363, "[$-1E000804]mmmm d", "三月 十二"},
        {45363, "yyyy\"年\"m\"月\"d\"日\" aaaa", "2024年3月12日 星期二"},
        {45363, "[$-409]mmmm dddd", "March Tuesday"},
        // The system long date and time, whatever code follows the tag.
        {45292.75, "[$-F800]dddd, mmmm dd, yyyy", "2024年1月1日"},
        {45292.75, "[$-F400]h:mm:ss AM/PM", "18:00:00"},
        {45292.75, "[$-x-sysdate]dddd", "2024年1月1日"},
        // Past 9999-12-31 a date is a number, in either date system.
        {2958466, "yyyy-mm-dd", "2958466"},
        {2958465, "yyyy-mm-dd", "9999-12-31"},
        {2957004, "yyyy-mm-dd", "2957004", true},
        {2957003, "yyyy-mm-dd", "9999-12-31", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(c.shown), rt::sheet::format_number(c.value, c.code, c.date1904))
            << c.value << " in " << c.code;
}

TEST(NumberFormat, BuiltInFormatsByNumber) {
    const Case cases[] = {
        {1234.5, "1", "1235"},
        {1234.5, "2", "1234.50"},
        {1234.5, "3", "1,235"},
        {1234.5, "4", "1,234.50"},
        {0.15, "9", "15%"},
        {0.1234, "10", "12.34%"},
        {12345, "11", "1.23E+04"},
        {46361, "14", "2026/12/5"},
        {46361, "31", "2026年12月5日"},
        {0.75, "20", "18:00"},
        {1.25, "46", "30:00:00"},
        {-5, "37", "(5)"},
        {5, "49", "5"},
        {5, "0", "5"},
        {46361, "57", "2026年12月"},
    };
    for (const Case& c : cases) {
        const int id = std::stoi(c.code);
        EXPECT_EQ(std::string(c.shown), rt::sheet::format_number(c.value, rt::sheet::builtin_format_code(id), false))
            << "format " << id;
    }
}

// Codes of a hostile workbook's length are read in one pass and shown
// without reading them again: a million and a half currency signs, tens of
// thousands of commas, of fraction places, of date letters.
TEST(NumberFormat, LongCodesAreReadInOnePass) {
    std::string yen;
    for (int i = 0; i < 1600000; ++i) yen += "￥";
    const rt::sheet::NumberFormat signs("0" + yen);
    EXPECT_EQ("5" + yen, signs.number(5, false));
    const rt::sheet::NumberFormat commas("#,##0" + std::string(60000, ','));
    EXPECT_EQ("0", commas.number(1234567, false));
    EXPECT_EQ("1,234,567", rt::sheet::format_number(1234567, "#,##0" + std::string(60000, ',') + "#", false));
    EXPECT_EQ("1 1/4", rt::sheet::format_number(1.25, "# " + std::string(60000, '?') + "/?", false));
    EXPECT_EQ("2024", rt::sheet::format_number(45292, std::string(60000, 'y'), false));
}

// A section is compiled once into what it prints, runs of # and ? places
// joined into one: long codes of each kind show what the code says, the
// digits that fall in a run and nothing for the places past them.
TEST(NumberFormat, LongCodesShowWhatTheyPrint) {
    const auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        std::string code;
        double value;
        std::string shown;
    };
    const Case cases[] = {
        {std::string(60000, '#'), 1234567.8, "1234568"},
        {std::string(60000, '#'), 0, ""},
        {std::string(60000, '?'), -5, "-5"},
        {"0." + std::string(60000, '#'), 1.25, "1.25"},
        {"0." + std::string(60000, '0'), 1.25, "1.25" + std::string(59998, '0')},
        {"#." + std::string(60000, '?'), 0.5, ".5"},
        {"0E+" + std::string(60000, '#'), 12345, "1E+4"},
        {"0.0E+" + times("#0", 3), 12345, "1.2E+004"},
        {times("#,", 30000) + "0", 1234567, "1,234,567"},
        {times("0#", 4), 1234.5, "001235"},
        {"# " + std::string(30000, '#') + "\"-\" ?/?", 0.5, "1/2"},
        {"# " + std::string(30000, '#') + "\"-\" ?/?", 2.5, "2 - 1/2"},
        {"General" + times("E+", 20000), 5, "5"},
        {"\"x\"" + times("E+", 20000), 5, "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, rt::sheet::format_number(c.value, c.code, false)) << c.code.substr(0, 20) << c.value;
    EXPECT_EQ("李四", rt::sheet::format_text("李四", "0;0;0;@" + std::string(60000, '#')));
    EXPECT_EQ("", rt::sheet::format_text("", "0;0;0;" + std::string(60000, '@')));
    EXPECT_EQ(times("ab-", 20000), rt::sheet::format_text("ab", "0;0;0;" + times("@\"-\"", 20000)));
}

// A text cell shows its format's text section, where @ and General both
// stand for the text; without one it shows itself.
TEST(NumberFormat, TextCellsThroughTheTextSection) {
    struct TextCase {
        const char* value;
        const char* code;
        const char* shown;
    };
    const TextCase cases[] = {
        {"李四", "0.00;-0.00;0;General\" 先生\"", "李四 先生"},
        {"李四", "0;0;0;\"尊敬的\"@", "尊敬的李四"},
        {"李四", "@\"/\"@", "李四/李四"},
        {"李四", "0.00", "李四"},
        {"李四", "General", "李四"},
        {"李四", "[$-804]aaaa;@", "李四"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(std::string(c.shown), rt::sheet::format_text(c.value, c.code)) << c.code;
}

// Whatever the code and the value, a shown text stops at the cell's cap, on
// a whole character, and no longer one is built on the way: a million @ on a
// million-character text would otherwise ask for 10^12 bytes.
TEST(NumberFormat, ShownTextStopsAtTheCellCap) {
    constexpr std::size_t cap = rt::sheet::max_cell_text_bytes;
    const std::string million(1000000, 'x');
    EXPECT_EQ(cap, rt::sheet::format_text(million, std::string(1000000, '@')).size());

    // 2,001-byte copies leave 1,003 bytes for the last one: 501 characters
    // and the first byte of the next, which is left out.
    std::string names;
    for (int i = 0; i < 1000; ++i) names += "李";
    const std::string shown = rt::sheet::format_text(names + "a", std::string(5000, '@'));
    EXPECT_EQ(cap - 1, shown.size());
    EXPECT_EQ("李", shown.substr(shown.size() - 2));

    const std::string literal(cap + 100, 'y');
    EXPECT_EQ(cap, rt::sheet::format_number(5, "0\"" + literal + "\"", false).size());
    EXPECT_EQ(cap, rt::sheet::format_number(-5, "0;\"" + literal + "\"0", false).size());
    EXPECT_EQ(cap, rt::sheet::format_text(literal, "").size());
}

// A table keeps codes as text; only those asked for are read.
TEST(FormatTable, ReadsOnlyTheCodesAskedFor) {
    rt::sheet::FormatTable table;
    const std::string places(10000000, '0');
    for (char end : {'1', '2', '3', '4'}) table.add(places + end);
    const std::size_t money = table.add("#,##0.00");
    EXPECT_EQ(money, table.add("#,##0.00"));
    EXPECT_EQ(1u, table.read_count());
    EXPECT_EQ("1,234.50", table.at(money).number(1234.5, false));
    EXPECT_EQ("5", table.at(rt::sheet::FormatTable::general_index).number(5, false));
    EXPECT_EQ(2u, table.read_count());
}
