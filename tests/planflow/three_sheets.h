// A workbook with three sheets, as an ERP exports it in the Excel 2003 XML form: a sheet of
// notes, then two with jobs under the header.
#pragma once

#include <string>
#include <vector>

namespace vantrel::planflow {

inline std::string ThreeSheets() {
    auto row = [](std::vector<std::string> cells) {
        std::string out = "<Row>";
        for (const std::string& cell : cells) {
            out += "<Cell><Data ss:Type=\"String\">" + cell + "</Data></Cell>";
        }
        return out + "</Row>";
    };
    const std::string header =
        row({"订单号", "length", "loss", "take_up", "elastic", "circumference", "beams"});
    return "<?xml version=\"1.0\"?>\n"
           "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">"
           "<Worksheet ss:Name=\"说明\"><Table>" +
           row({"今日任务"}) +
           "</Table></Worksheet>"
           "<Worksheet ss:Name=\"一号机\"><Table>" +
           header + row({"A-1", "100", "5", "1", "1", "1", "1"}) +
           "</Table></Worksheet>"
           "<Worksheet ss:Name=\"二号机\"><Table>" +
           header + row({"B-1", "500", "5", "1.2", "1.5", "0.5", "4"}) +
           row({"B-2", "200", "5", "1", "1", "1", "1"}) + "</Table></Worksheet></Workbook>";
}

}  // namespace vantrel::planflow
