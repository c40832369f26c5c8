/*
 * Wraps a data store with cell access by row and column name or column number, and hands the work
 * to dw_cell_access. The number forms turn the number into a column name and call the name forms.
 * A missing column is reported in a message box. A transaction object is kept only after
 * SetTransObject accepts it, and the column list is read through Describe.
 */
#include "foundation/n_ds.h"

#include "foundation/dw_cell_access.h"
#include "runtime/services.h"
#include "runtime/strings.h"

n_ds::n_ds() = default;
n_ds::n_ds(const rt::DataObject& object) : rt::DataStore(object) {}
n_ds::~n_ds() = default;

rt::Any n_ds::of_getvalue(const rt::nlong& row, const rt::nstring& columnname) {
    // A missing column goes to the callback with the data object and column names; the value then
    // answered is whatever dw_cell_access gives.
    return dw_cell_access::getvalue(*this, row, columnname,
                                    [](const std::string& dataobject, const std::string& column) {
                                        rt::MessageBox("提示", dataobject + "字段未找到" + column);
                                    });
}

rt::Any n_ds::of_getvalue(const rt::nlong& row, const rt::nint& columnno) {
    return of_getvalue(row, rt::nstring(dw_cell_access::column_name(*this, columnno)));
}

bool n_ds::of_setvalue(const rt::nlong& row, const rt::nstring& columnname, const rt::Any& value) {
    return dw_cell_access::setvalue(
        *this, row, columnname, value, [](const std::string& dataobject, const std::string& column) {
            rt::MessageBox("提示", dataobject + "未找到字段" + column + "，请联系系统管理员！");
        });
}

rt::nint n_ds::of_setitem(const rt::nlong& al_row, const rt::nstring& as_column, const rt::nstring& as_value) {
    return dw_cell_access::setitem(*this, al_row, as_column, as_value);
}

rt::nint n_ds::of_setitem(const rt::nlong& al_row, const rt::nint& ai_column, const rt::nstring& as_value) {
    return of_setitem(al_row, rt::nstring(dw_cell_access::column_name(*this, ai_column)), as_value);
}

rt::nint n_ds::of_settransobject(pfc_n_tr* atr_object) {
    // A null or no longer live transaction answers -1 without calling SetTransObject.
    if (!atr_object || !rt::Transaction::is_live(atr_object)) return -1;
    const int answer = SetTransObject(*atr_object);
    // itr_object changes only on an answer of 1, so a failed call keeps the transaction set
    // earlier.
    if (answer == 1) itr_object = atr_object;
    return static_cast<std::int16_t>(answer);
}

std::int32_t n_ds::of_getcolumns(std::vector<std::string>& as_columns) {
    // The count is read again before every pass, as the loop condition does.
    for (std::int32_t i = 1; i <= rt::Long(Describe("DataWindow.Column.Count")); ++i) {
        // as_columns only grows: with 3 columns and 5 elements passed in, elements 4 and 5 stay as
        // they were and 5 is answered.
        if (as_columns.size() < static_cast<std::size_t>(i)) as_columns.resize(static_cast<std::size_t>(i));
        as_columns[static_cast<std::size_t>(i - 1)] = Describe("#" + std::to_string(i) + ".name");
    }
    return static_cast<std::int32_t>(as_columns.size());
}
