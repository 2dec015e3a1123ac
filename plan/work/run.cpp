#include "plan/work/run.h"

#include <pthread.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "calc/number_text.h"
#include "plan/text.h"
#include "plan/utf8.h"
#include "plan/write/sinks.h"
#include "platform/plan_system.h"
#include "platform/plan_threads.h"

namespace vantrel::plan {
namespace {

// Answers kept of rows seen, by the hash of their six texts (a power of two); a row whose
// place is taken replaces the answer there, so memory stays bounded.
constexpr std::size_t kRememberedAnswers = 1 << 14;

// The answers are looked up in stretches of rows while that pays: after a stretch in which
// fewer than one row in kWorthwhile was found again (an order book of rows all different),
// the next kPassedStretches stretches are worked out straight away, then the table is tried
// again. Looking up and keeping a row costs about a fifth of working it out.
constexpr int kStretch = 4096;
constexpr int kWorthwhile = 4;
constexpr int kPassedStretches = 15;

class Remembering {
public:
    // Whether to look this row up.
    bool look() {
        if (++row_ == kStretch) {
            row_ = 0;
            if (passing_ > 0) {
                --passing_;
            } else if (found_ * kWorthwhile < kStretch) {
                passing_ = kPassedStretches;
            }
            found_ = 0;
        }
        return passing_ == 0;
    }
    void found() { ++found_; }

private:
    int row_ = 0;
    int found_ = 0;
    int passing_ = 0;
};

// Where each thing goes in the rows: the inputs found by their headers, the result and notes
// columns (the sheet's own when it has them, as a sheet written by this program does, else
// after the last column that holds anything in any row).
struct Layout {
    std::array<int, 6> inputs;
    std::array<int, 4> outputs;  // three results, then the notes
    int width = 0;
};

// How many of a header's names a refusal lists.
constexpr int kHeadersListed = 30;

bool NamesAnInput(const Row& row) {
    return std::any_of(row.begin(), row.end(),
                       [](const Cell& cell) { return RoleOfHeader(cell.text); });
}

Layout Arrange(Row& header, std::size_t widest, const std::string& where) {
    Layout layout;
    layout.inputs.fill(-1);
    layout.outputs.fill(-1);
    for (std::size_t c = 0; c < header.size(); ++c) {
        const std::u16string name = Utf16(header[c].text);
        if (const auto role = RoleOfHeader(header[c].text);
            role && layout.inputs[static_cast<std::size_t>(*role)] < 0) {
            layout.inputs[static_cast<std::size_t>(*role)] = static_cast<int>(c);
        }
        for (std::size_t r = 0; r < 4; ++r) {
            const std::u16string_view wanted = r < 3 ? kResultHeaders[r] : kNotesHeader;
            if (layout.outputs[r] < 0 && name == wanted) {
                layout.outputs[r] = static_cast<int>(c);
            }
        }
    }
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < kInputFields.size(); ++i) {
        if (layout.inputs[i] < 0) {
            missing.push_back(Utf8(kInputFields[i].label));
        }
    }
    if (!missing.empty()) {
        std::vector<std::string> seen;
        int named = 0;
        for (const Cell& cell : header) {
            if (!cell.text.empty() && ++named <= kHeadersListed) {
                seen.push_back(CleanUtf8(cell.text));
            }
        }
        if (named > kHeadersListed) {
            seen.push_back(Formatted("……（共 %1 列）", named));
        }
        throw ReadError{Formatted("找不到这些输入列：%1。%2的表头是：%3", Joined(missing, "、"),
                                  where, Joined(seen, "、"))};
    }
    header.resize(std::max(header.size(), widest));
    for (std::size_t r = 0; r < 4; ++r) {
        if (layout.outputs[r] < 0) {
            layout.outputs[r] = static_cast<int>(header.size());
            header.push_back(Cell{Utf8(r < 3 ? kResultHeaders[r] : kNotesHeader), {}});
        }
    }
    layout.width = static_cast<int>(header.size());
    return layout;
}

// What a cell of a kind other than text or number is, for the note of its row.
std::string KindName(const Cell& cell) {
    switch (cell.kind) {
        case CellKind::Percent:
            return Formatted("百分数（%1）", CleanUtf8(cell.text));
        case CellKind::Date:
            return Formatted("日期（%1）", CleanUtf8(cell.text));
        case CellKind::Time:
            return Formatted("时间（%1）", CleanUtf8(cell.text));
        case CellKind::DateTime:
            return Formatted("日期时间（%1）", CleanUtf8(cell.text));
        case CellKind::Boolean:
            return Formatted("逻辑值（%1）", CleanUtf8(cell.text));
        case CellKind::Error:
            return Formatted("错误值（%1）", CleanUtf8(cell.text));
        case CellKind::NoValue:
            return "没有保存计算结果的公式";
        default:
            return {};
    }
}

// Whether column `c` is one of `columns`.
template <std::size_t N>
bool Holds(const std::array<int, N>& columns, std::size_t c) {
    return std::find(columns.begin(), columns.end(), static_cast<int>(c)) != columns.end();
}

// The columns of the cards' identifying lines.
std::vector<std::size_t> CardColumns(const Row& header, const Layout& layout,
                                     const std::vector<std::string>& names) {
    std::vector<std::size_t> columns;
    if (names.empty()) {
        for (std::size_t c = 0; c < header.size() && columns.size() < 2; ++c) {
            if (!Holds(layout.inputs, c) && !Holds(layout.outputs, c) && !header[c].text.empty()) {
                columns.push_back(c);
            }
        }
        return columns;
    }
    std::vector<std::string> headers;
    for (const Cell& cell : header) {
        headers.push_back(CleanUtf8(cell.text));  // as the names given are
    }
    for (const std::string& name : names) {
        const auto c = std::find(headers.begin(), headers.end(), name);
        if (c == headers.end()) {
            throw UnknownCardColumn{name, headers};
        }
        columns.push_back(static_cast<std::size_t>(c - headers.begin()));
    }
    return columns;
}

// Writes the row that stands at `line` of the sheet, saying where it stands when the file
// cannot hold it.
void Write(RowSink& out, const Row& row, std::int64_t line) {
    try {
        out.write(row);
    } catch (WriteError& e) {
        e.where = RowWhere(line);
        throw;
    }
}

using CardColumnList = std::vector<std::pair<std::size_t, std::string>>;  // column, header

// What working out a row leaves for the steps taken in the sheet's order.
struct Worked {
    bool job = false;                  // false: a blank row
    bool error = false;                // a field that is not a number: no results
    std::vector<std::string> refused;  // what made it an error
    CardJob card;                      // when cards are made
};

// Works out one row at a time: the six inputs read from their cells, the results and the
// notes written into the row's own. Each thread that works out rows has one.
class RowWork {
public:
    // `remember`: keep the answers of rows seen, for rows like them later.
    RowWork(const Layout& layout, bool keepsNumbers, const CardColumnList* cardColumns,
            bool calculate, bool remember)
        : layout_(layout),
          keepsNumbers_(keepsNumbers),
          cardColumns_(cardColumns),
          calculate_(calculate),
          remember_(remember) {}

    void work(Row& row, Worked& worked);

private:
    struct Answer {
        bool filled = false;
        std::array<std::string, 6> kept;  // the texts this answer is for
        JobTexts texts;                   // views of them
        JobResult result;
        std::string notes;  // joined
        Answer() = default;
        Answer(const Answer&) = delete;  // the views point into the answer itself
        Answer& operator=(const Answer&) = delete;
    };
    // The answer of a row whose cells are all numbers or texts.
    const Answer& answer();

    const Layout& layout_;
    const bool keepsNumbers_;
    const CardColumnList* const cardColumns_;  // none: no cards
    const bool calculate_;
    const bool remember_;
    const std::string separator_ = Utf8(kNoteSeparator);
    JobTexts texts_;
    std::array<std::string, 6> converted_;  // inputs given in another form than as typed
    std::vector<std::string> kindNotes_;    // of the row being worked out: kept for the next
    const Answer none_;
    Answer fresh_;                 // a row worked out without the table
    Answer refused_;               // a row whose cells are not what an input can be
    std::vector<Answer> answers_;  // made when first needed
    Remembering remembering_;
};

const RowWork::Answer& RowWork::answer() {
    if (!calculate_) {
        return none_;
    }
    if (!remember_ || !remembering_.look()) {
        EvaluateJob(texts_, fresh_.result);
        fresh_.notes.clear();
        if (!fresh_.result.notes.empty()) {
            fresh_.notes = Joined(fresh_.result.notes, separator_);
        }
        return fresh_;
    }
    // A day's orders repeat a few articles: a row like one before gets its answer again.
    if (answers_.empty()) {
        answers_ = std::vector<Answer>(kRememberedAnswers);
    }
    std::size_t hash = 0;
    for (const auto& text : texts_) {
        hash = hash * 31 + std::hash<std::string_view>{}(text.value_or(std::string_view()));
    }
    Answer& slot = answers_[hash & (kRememberedAnswers - 1)];
    if (!slot.filled || slot.texts != texts_) {
        // The slot's own copies of the texts, and views of them to compare with.
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            slot.kept[i].assign(texts_[i].value_or(std::string_view()));
            slot.texts[i] =
                texts_[i] ? std::optional<std::string_view>(slot.kept[i]) : std::nullopt;
        }
        slot.filled = true;
        EvaluateJob(texts_, slot.result);
        slot.notes = Joined(slot.result.notes, separator_);
    } else {
        remembering_.found();
    }
    return slot;
}

void RowWork::work(Row& row, Worked& worked) {
    worked.job = UsedWidth(row) > 0;
    worked.error = false;
    worked.refused.clear();
    if (!worked.job) {
        row.clear();  // a blank row stays one, and is no job
        return;
    }
    if (row.size() < static_cast<std::size_t>(layout_.width)) {
        row.resize(static_cast<std::size_t>(layout_.width));
    }
    std::vector<std::string>& kindNotes = kindNotes_;
    kindNotes.clear();
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        const Cell& cell = row[static_cast<std::size_t>(layout_.inputs[i])];
        texts_[i] = std::string_view(cell.text);
        if (cell.kind == CellKind::Percent && kInputFields[i].role == Role::LossPercent) {
            NumberToText(*cell.number * 100, converted_[i]);  // 5 % is a loss of 5
            texts_[i] = std::string_view(converted_[i]);
        } else if (cell.kind != CellKind::Text && cell.kind != CellKind::Number) {
            kindNotes.push_back(
                Formatted("%1：单元格是%2，不是数字", Utf8(kInputFields[i].label), KindName(cell)));
        }
    }
    const Answer* answer = &refused_;
    if (!kindNotes.empty()) {
        refused_.result = JobResult{};
        refused_.result.error = true;
        refused_.result.refused = kindNotes;
        refused_.result.notes = kindNotes;
        refused_.notes = Joined(kindNotes, separator_);
    } else {
        answer = &this->answer();
    }
    const JobResult& result = answer->result;
    for (std::size_t r = 0; r < 3; ++r) {
        Cell& cell = row[static_cast<std::size_t>(layout_.outputs[r])];
        cell.text = result.results[r];
        cell.number.reset();
        cell.kind = CellKind::Text;
        if (keepsNumbers_ && !cell.text.empty() && cell.text != kNoResultUtf8) {
            cell.number = ReadNumber(cell.text);  // a figure: a number in a workbook
            cell.kind = CellKind::Number;
        }
    }
    for (Cell& cell : row) {
        if (cell.kind == CellKind::NoValue) {
            cell.text.clear();  // nothing to show of a formula saved without its value
        }
    }
    Cell& notes = row[static_cast<std::size_t>(layout_.outputs[3])];
    notes.text = answer->notes;
    notes.number.reset();
    notes.kind = CellKind::Text;
    worked.error = result.error;
    if (result.error) {
        worked.refused = result.refused;
    }
    if (cardColumns_ != nullptr) {
        CardJob& card = worked.card;
        card.identity.clear();
        for (const auto& [c, name] : *cardColumns_) {
            card.identity.emplace_back(name, row[c].text);
        }
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            card.inputs[i] = texts_[i].value_or(std::string_view());
        }
        card.result = result;
    }
}

// Rows are read, worked out and written a batch at a time: kBatchRows of them, or as many as
// kBatchBytes holds of their cells made as wide as the sheet. A batch is given once its rows
// hold kBatchBytes, and no more batches are given while those given and not handed on hold
// kBytesInFlight: rows as wide as the grid, or repeated from a few bytes of a file, would not
// fit in memory by the thousand.
constexpr std::size_t kBatchRows = 1024;
constexpr std::size_t kBatchBytes = 8 << 20;
constexpr std::size_t kBytesInFlight = 96 << 20;

// The memory a row holds.
std::size_t HeldBytes(const Row& row) {
    std::size_t bytes = row.capacity() * sizeof(Cell);
    for (const Cell& cell : row) {
        bytes += cell.text.capacity();
    }
    return bytes;
}

// A stretch of the sheet's rows, worked out together.
struct Batch {
    std::vector<Row> rows = std::vector<Row>(kBatchRows);  // the first `size` are the batch's
    std::vector<std::int64_t> lines = std::vector<std::int64_t>(kBatchRows);  // where each stands
    std::vector<Worked> worked = std::vector<Worked>(kBatchRows);
    std::size_t size = 0;
    // The rows' bytes as read, from a source that splits them apart from reading: where each
    // ends.
    std::string read;
    std::vector<std::size_t> ends = std::vector<std::size_t>(kBatchRows);
    std::vector<std::size_t> held = std::vector<std::size_t>(kBatchRows);  // each row's bytes
    std::size_t bytes = 0;                // what the rows hold, or their bytes as read
    std::optional<ReadError> unreadable;  // of the row after the first `size`
    std::int64_t jobs = 0;                // rows that are jobs
    std::int64_t errors = 0;              // jobs that are errors
    std::size_t widest = 0;               // of the rows measured apart
    std::string encoded;      // the rows as the sink writes them, when it makes them apart
    std::size_t written = 0;  // rows of the output before the batch's first
    std::exception_ptr failure;
    bool done = false;
};

// Batches worked out on threads of their own while the thread that made the crew reads the
// sheet and hands the batches on in the order it read them. A few batches per worker are all
// there is, so memory does not grow with the sheet. With no workers, a batch is worked out
// when it is given.
class Crew {
public:
    // `work` is called with the batch and the number of the worker doing it.
    Crew(std::size_t workers, std::function<void(Batch&, std::size_t)> work)
        : work_(std::move(work)), batches_(workers == 0 ? 1 : 2 * workers + 2) {
        for (Batch& batch : batches_) {
            spare_.push_back(&batch);
        }
        // Interrupts are for the thread that made the crew, which holds them while it changes
        // what a handler reads: none reaches a worker.
        platform::StartThreadsOutOfInterrupts([&] {
            try {
                for (std::size_t w = 0; w < workers; ++w) {
                    threads_.emplace_back([this, w] { serve(w); });
                }
            } catch (const std::system_error&) {
                // As many workers as the system would start; with none, this thread works alone.
            }
        });
    }
    ~Crew() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // A batch to fill, or nullptr while every batch is given and not yet handed on.
    Batch* spare() {
        if (spare_.empty()) {
            return nullptr;
        }
        Batch* batch = spare_.back();
        spare_.pop_back();
        return batch;
    }
    void give(Batch& batch) {
        given_.push_back(&batch);
        if (threads_.empty()) {
            perform(batch, 0);
            batch.done = true;
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            batch.done = false;
            queued_.push_back(&batch);
        }
        wake_.notify_one();
    }
    // The batch given longest ago once it is worked out, waiting for it or not; nullptr when
    // none is given, or it is not done and not waited for.
    Batch* oldest(bool wait) {
        if (given_.empty()) {
            return nullptr;
        }
        Batch* batch = given_.front();
        std::unique_lock lock(mutex_);
        if (wait) {
            done_.wait(lock, [batch] { return batch->done; });
        }
        return batch->done ? batch : nullptr;
    }
    // The batches given, oldest first, to `handOn` as long as they are worked out; with
    // `wait`, every one of them, waiting for each.
    template <typename HandOn>
    void handOnDone(bool wait, HandOn&& handOn) {
        while (Batch* batch = oldest(wait)) {
            handOn(*batch);
        }
    }
    // The oldest batch is handed on, and spare again.
    void handedOn() {
        spare_.push_back(given_.front());
        given_.pop_front();
    }

private:
    void perform(Batch& batch, std::size_t worker) {
        batch.failure = nullptr;
        try {
            work_(batch, worker);
        } catch (...) {
            batch.failure = std::current_exception();  // thrown again where it is handed on
        }
    }
    void serve(std::size_t worker) {
        ::pthread_setname_np(::pthread_self(), "vantrel-worker");  // as top and perf show it
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
            if (stopping_) {
                return;
            }
            Batch* batch = queued_.front();
            queued_.pop_front();
            lock.unlock();
            perform(*batch, worker);
            lock.lock();
            batch->done = true;
            done_.notify_one();
        }
    }

    const std::function<void(Batch&, std::size_t)> work_;
    std::vector<Batch> batches_;
    std::vector<Batch*> spare_;  // these two only for the crew's own thread
    std::deque<Batch*> given_;
    platform::Mutex mutex_;  // for what follows, and each batch's `done`
    platform::ConditionVariable wake_;
    platform::ConditionVariable done_;
    std::deque<Batch*> queued_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The threads that work out rows beside the reading one: none for a sheet of a few batches,
// else one fewer than the threads asked for (0: as many as the machine runs at once), and
// no more than kMostWorkers.
constexpr unsigned kMostWorkers = 6;

std::size_t Workers(int threads, std::int64_t rows) {
    if (rows < static_cast<std::int64_t>(4 * kBatchRows)) {
        return 0;
    }
    const unsigned wanted = threads > 0 ? static_cast<unsigned>(threads)
                                        : std::max(1U, std::thread::hardware_concurrency());
    return std::min(wanted - 1, kMostWorkers);
}

// A sheet measured apart is taken as long: its length is not known before.
constexpr std::int64_t kMeasuredRows = std::numeric_limits<std::int64_t>::max();

// The widest of the rows left, each measured on a worker while this thread reads the next;
// `rows` counts them. A row that cannot be read is thrown in its order, as reading them one by
// one would. `goOn`, asked after each batch, may stop it (RunStopped).
std::size_t MeasureApart(RowSource& in, std::size_t workers, std::int64_t& rows,
                         const std::function<bool()>& goOn) {
    Crew crew(workers, [&in](Batch& batch, std::size_t) {
        batch.widest = 0;
        for (std::size_t i = 0; i < batch.size; ++i) {
            const std::size_t begin = i == 0 ? 0 : batch.ends[i - 1];
            batch.widest = std::max(
                batch.widest,
                in.measure(std::string_view(batch.read).substr(begin, batch.ends[i] - begin),
                           batch.lines[i]));
        }
    });
    std::size_t widest = 0;
    std::size_t inFlight = 0;  // the bytes of the batches given and not yet handed on
    auto handOn = [&](Batch& batch) {
        if (batch.failure) {
            std::rethrow_exception(batch.failure);
        }
        widest = std::max(widest, batch.widest);
        inFlight -= batch.bytes;
        crew.handedOn();
        if (!goOn()) {
            throw RunStopped{};
        }
    };
    for (bool more = true; more;) {
        Batch* batch = inFlight < kBytesInFlight ? crew.spare() : nullptr;
        if (batch == nullptr) {
            handOn(*crew.oldest(true));
            continue;
        }
        batch->size = 0;
        if (batch->read.capacity() > 2 * kBatchBytes) {
            std::string().swap(batch->read);
        }
        batch->read.clear();
        try {
            while (batch->size < kBatchRows && batch->read.size() < kBatchBytes &&
                   (more = in.nextBytes(batch->read))) {
                batch->ends[batch->size] = batch->read.size();
                batch->lines[batch->size++] = in.line();
                ++rows;
            }
            batch->bytes = batch->read.size();
            inFlight += batch->bytes;
        } catch (const ReadError&) {
            batch->bytes = 0;
            crew.give(*batch);
            crew.handOnDone(true, handOn);
            throw;
        }
        crew.give(*batch);
        crew.handOnDone(false, handOn);
    }
    crew.handOnDone(true, handOn);
    return widest;
}

}  // namespace

SheetTop LookAtTop(RowSource& in) {
    Row row;
    SheetTop top = SheetTop::Empty;
    for (int rows = 0; rows < kHeaderSearchRows && in.next(row); ++rows) {
        if (NamesAnInput(row)) {
            top = SheetTop::Header;
            break;
        }
        top = SheetTop::NoHeader;
    }
    in.rewind();
    return top;
}

RunSummary RunSheet(RowSource& in, RowSink& out, const RunOptions& options) {
    RunSummary summary;
    // First through the whole sheet: the header among the first rows, and the widest row.
    Row row;
    Row header;
    int rows = 0;
    int headerAt = 0;
    std::int64_t allRows = 0;
    std::size_t widest = 0;
    std::string headerWhere;
    while (rows < kHeaderSearchRows && in.next(row)) {
        ++rows;
        widest = std::max(widest, UsedWidth(row));
        if (headerAt == 0 && NamesAnInput(row)) {
            headerAt = rows;
            header = row;
            headerWhere = in.where();
        }
    }
    allRows = rows;
    // Below the top rows only the widths matter: told on threads of their own where the
    // source can tell them apart from reading.
    // While the rows are only counted, the progress is not known yet; it may still stop them.
    auto goOn = [&options] { return !options.onProgress || options.onProgress(0, 0); };
    if (rows == kHeaderSearchRows && in.measures()) {
        widest = std::max(widest,
                          MeasureApart(in, Workers(options.threads, kMeasuredRows), allRows, goOn));
    }
    for (std::size_t width = 0;
         rows == kHeaderSearchRows && !in.measures() && in.nextWidth(row, width);) {
        widest = std::max(widest, width);
        if (++allRows % 65536 == 0 && !goOn()) {
            throw RunStopped{};
        }
    }
    if (rows == 0) {
        throw ReadError{"表格是空的，没有可以读取的行"};  // nothing to write
    }
    if (headerAt == 0) {
        std::vector<std::string> labels;
        for (const InputField& field : kInputFields) {
            labels.push_back(Utf8(field.label));
        }
        throw ReadError{Formatted("前 %1 行中没有表头：找不到输入列（%2，或它们的键名）",
                                  std::min(rows, kHeaderSearchRows), Joined(labels, "、"))};
    }
    const Layout layout = Arrange(header, widest, headerWhere);
    in.rewind();
    for (int title = 1; title < headerAt; ++title) {
        in.next(row);
        Write(out, row, in.line());  // the titles above the header pass through as they are
    }
    if (headerAt > 1 && options.onNotice) {
        options.onNotice(headerAt == 2
                             ? std::string("第 1 行在表头之前，当作标题原样写出")
                             : Formatted("第 1–%1 行在表头之前，当作标题原样写出", headerAt - 1));
    }
    in.next(row);  // the header, as found before
    CardColumnList cardColumns;
    if (options.cards != nullptr) {
        for (const std::size_t c : CardColumns(header, layout, options.cardColumns)) {
            cardColumns.emplace_back(c, header[c].text);
        }
    }
    Write(out, header, in.line());

    // The rows below the header are worked out on threads of their own where the sheet is
    // long enough, and handed on here in their order: the messages, the cards, the file.
    const std::size_t workers = Workers(options.threads, allRows - headerAt);
    std::vector<std::unique_ptr<RowWork>> works;
    for (std::size_t w = 0; w < std::max<std::size_t>(workers, 1); ++w) {
        // A thread alone keeps the answers of rows seen; beside others, it need not.
        works.push_back(std::make_unique<RowWork>(layout, out.keepsNumbers(),
                                                  options.cards ? &cardColumns : nullptr,
                                                  options.calculate, workers == 0));
    }
    const bool encodes = out.encodes();
    const bool splits = workers > 0 && in.splits();  // the rows' cells made on the workers too
    std::size_t inFlight = 0;  // the bytes of the batches given and not yet handed on
    // Each row is made as wide as the sheet when it is worked out.
    const std::size_t batchRows = std::clamp<std::size_t>(
        kBatchBytes / (std::max<std::size_t>(layout.width, 1) * sizeof(Cell)), 1, kBatchRows);
    Crew crew(workers, [&](Batch& batch, std::size_t worker) {
        batch.encoded.clear();
        batch.unreadable.reset();
        batch.jobs = batch.errors = 0;
        for (std::size_t i = 0; i < batch.size; ++i) {
            if (splits) {
                const std::size_t begin = i == 0 ? 0 : batch.ends[i - 1];
                try {
                    in.split(std::string_view(batch.read).substr(begin, batch.ends[i] - begin),
                             batch.lines[i], batch.rows[i]);
                } catch (ReadError& e) {
                    batch.unreadable = std::move(e);  // the rows above it are handed on first
                    batch.size = i;
                    break;
                }
            }
            works[worker]->work(batch.rows[i], batch.worked[i]);
            batch.jobs += batch.worked[i].job ? 1 : 0;
            batch.errors += batch.worked[i].job && batch.worked[i].error ? 1 : 0;
            if (encodes) {
                try {
                    out.encodeAt(batch.rows[i], batch.written + i, batch.encoded);
                } catch (WriteError& e) {
                    e.where = RowWhere(batch.lines[i]);
                    throw;
                }
            }
        }
        if (encodes) {
            out.seal(batch.encoded, batch.size);
        }
    });
    std::int64_t handedOn = 0;  // rows below the header
    auto handOn = [&](Batch& batch) {
        if (batch.failure) {
            std::rethrow_exception(batch.failure);
        }
        summary.rows += batch.jobs;
        summary.errors += batch.errors;
        // Row by row only for what needs the rows (which another thread wrote last): the
        // messages, the cards, a sink that writes rows itself.
        const bool rowByRow = batch.errors > 0 || options.cards != nullptr || !encodes;
        for (std::size_t i = 0; rowByRow && i < batch.size; ++i) {
            Worked& worked = batch.worked[i];
            if (worked.job && worked.error) {
                if (summary.errorLines.size() < kErrorLinesKept) {
                    summary.errorLines.push_back(batch.lines[i]);
                }
                if (options.onError) {
                    options.onError(RowWhere(batch.lines[i]), worked.refused);
                }
            }
            if (worked.job && options.cards != nullptr) {
                options.cards->push_back(std::move(worked.card));
            }
            if (!encodes) {
                Write(out, batch.rows[i], batch.lines[i]);
            }
        }
        if (encodes) {
            out.writeEncoded(batch.encoded);
        }
        inFlight -= batch.bytes;
        handedOn += static_cast<std::int64_t>(batch.size);
        crew.handedOn();
        if (batch.unreadable) {
            throw *batch.unreadable;
        }
        if (options.onProgress && !options.onProgress(handedOn, allRows - headerAt)) {
            throw RunStopped{};
        }
    };
    std::size_t written = static_cast<std::size_t>(headerAt);  // the titles and the header
    for (bool more = true; more;) {
        Batch* batch = inFlight < kBytesInFlight ? crew.spare() : nullptr;
        if (batch == nullptr) {
            handOn(*crew.oldest(true));
            continue;
        }
        // The rows' memory is kept for the next rows as far as a batch's bytes go, no further.
        for (std::size_t i = 0, kept = 0; i < kBatchRows; ++i) {
            kept += batch->held[i];
            if (kept > kBatchBytes) {
                Row().swap(batch->rows[i]);
                kept -= batch->held[i];
                batch->held[i] = 0;
            }
        }
        if (batch->read.capacity() > 2 * kBatchBytes) {
            std::string().swap(batch->read);
        }
        batch->size = 0;
        batch->bytes = 0;
        batch->read.clear();
        batch->written = written;
        try {
            while (batch->size < batchRows && batch->bytes < kBatchBytes) {
                // The row's cells are made here, as wide as the sheet, and not by the worker
                // that fills them: where one heap serves every thread (the Windows build's, under
                // Wine), cells that several workers made at once lie side by side, and a worker
                // writing one batch's rows then waits on the cache lines of those writing others.
                Row& cells = batch->rows[batch->size];
                if (workers > 0 && cells.capacity() < static_cast<std::size_t>(layout.width)) {
                    cells.reserve(static_cast<std::size_t>(layout.width));
                }
                if (!(more = splits ? in.nextBytes(batch->read) : in.next(cells))) {
                    break;
                }
                // A row split apart holds at most a cell for each of its bytes and one more.
                const std::size_t held =
                    splits ? (batch->read.size() -
                              (batch->size == 0 ? 0 : batch->ends[batch->size - 1]) + 1) *
                                 sizeof(Cell)
                           : HeldBytes(batch->rows[batch->size]);
                batch->held[batch->size] = held;
                batch->bytes += held;
                batch->ends[batch->size] = batch->read.size();
                batch->lines[batch->size++] = in.line();
            }
            inFlight += batch->bytes;
        } catch (const ReadError&) {
            inFlight += batch->bytes;
            // The rows above the one that cannot be read are handed on first, as they would be
            // one by one.
            crew.give(*batch);
            crew.handOnDone(true, handOn);
            throw;
        }
        written += batch->size;
        crew.give(*batch);
        crew.handOnDone(false, handOn);
    }
    crew.handOnDone(true, handOn);
    return summary;
}

}  // namespace vantrel::plan
