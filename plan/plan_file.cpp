#include "plan/plan_file.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "plan/read/sources.h"
#include "plan/read/workbooks.h"
#include "plan/text.h"
#include "plan/write/sinks.h"
#include "platform/plan_system.h"

namespace vantrel::plan {

std::string Suffix(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t dot = name.rfind('.');
    std::string suffix = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : suffix) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return suffix;
}

std::string InputName(const std::string& input) {
    return input == "-" ? std::string("标准输入") : input;
}

PlanFileResult PlanFile(const PlanFileRequest& request,
                        const std::function<void(const std::string&)>& say) {
    PlanFileResult result;
    auto stop = [&](int status) {
        result.status = status;
        return result;
    };
    const bool fromStdin = request.input == "-";
    const std::string inputName = InputName(request.input);
    const std::string inSuffix = Suffix(request.input);
    const std::string& encoding = request.encoding;

    // The output, made first: a run ended while it still reads its input leaves nothing.
    const std::string outName = request.output.empty() ? std::string("标准输出") : request.output;
    auto cannotWrite = [&](const std::string& name, const std::string& reason) {
        say(Formatted("无法写入“%1”：%2", name, reason));
        return stop(kCannotCreate);
    };
    std::optional<platform::FileBeside> outFile;
    std::unique_ptr<OutputSink> sink;
    const std::string outEncoding = encoding.empty() ? "UTF-8" : encoding;
    if (request.output.empty()) {
        sink = CsvSink(stdout, outEncoding);
    } else {
        outFile.emplace(request.output);
        if (!outFile->ok()) {
            return cannotWrite(request.output, outFile->error());
        }
        if (Suffix(request.output) == "xlsx") {
            outFile->close();  // the workbook library writes the file itself, by name
            sink = XlsxSink(outFile->path());
        } else {
            sink = CsvSink(outFile->stream(), outEncoding);
        }
    }

    // The input, told by its bytes: a workbook whatever its name, CSV if it is text, and
    // anything else (a sheet saved as markup too) refused for what it is.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(nullptr, std::fclose);
    std::unique_ptr<RowSource> source;
    try {
        platform::Input opened =
            fromStdin ? platform::OpenStandardInput() : platform::OpenInput(request.input);
        if (!opened.file) {
            if (opened.failedToKeep) {
                say(Formatted("无法读取“%1”：无法把它存入临时文件（%2）", inputName,
                              opened.failure));
            } else {
                say(Formatted("无法读取“%1”：%2", inputName, opened.failure));
            }
            return stop(kDataError);
        }
        in = std::move(opened.file);
        const bool piped = opened.piped;
        const Sniffed kind = SniffFile(in.get());
        if (kind.kind == FileKind::Other) {
            say(Formatted("%1：%2", inputName, kind.what));
            return stop(kDataError);
        }
        if (kind.kind != FileKind::Text) {
            if (piped) {
                say(Formatted("%1：从管道只能读取 CSV；工作簿请给出文件名", inputName));
                return stop(kDataError);
            }
            in.reset();
            source = OpenWorkbook(request.input, request.sheet, [&](const std::string& message) {
                say(Formatted("%1：%2", inputName, message));
            });
        } else {
            if (inSuffix == "xlsx" || inSuffix == "xls" || inSuffix == "ods" ||
                inSuffix == "fods") {
                say(Formatted("%1：扩展名是 .%2，但内容是文字，不是工作簿", inputName, inSuffix));
                return stop(kDataError);
            }
            source = OpenCsv(in.get(), encoding.empty() ? GuessEncoding(in.get()) : encoding);
        }
    } catch (const ReadError& e) {
        say(Formatted("%1：%2", inputName, e.message));
        return stop(kDataError);
    }

    try {
        result.summary = RunSheet(*source, *sink, request.run);
    } catch (const ReadError& e) {
        say(Formatted("%1 %2", inputName, e.message));
        return stop(kDataError);  // the half-written output is removed with its file
    } catch (const WriteError& e) {
        return cannotWrite(
            outName, e.ofRow ? Formatted("%1 %2：%3", inputName, e.where, e.reason) : e.reason);
    } catch (const RunStopped&) {
        return stop(kCancelled);
    }
    if (!sink->finish()) {
        return cannotWrite(outName, sink->failure());
    }
    if (request.beforeKeeping) {
        if (const std::optional<int> status = request.beforeKeeping()) {
            return stop(*status);
        }
    }
    if (outFile && !outFile->keep()) {
        return cannotWrite(request.output, outFile->error());
    }
    return stop(result.summary.errors > 0 ? 1 : 0);
}

}  // namespace vantrel::plan
