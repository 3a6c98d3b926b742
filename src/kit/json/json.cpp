#include "kit/json/json.h"

#include <boost/json/basic_parser_impl.hpp>

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kit::json {

bool Budget::spend(std::uint64_t bytes) {
    const std::uint64_t now = spent_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::uint64_t peak = peak_.load(std::memory_order_relaxed);
    while (now > peak && !peak_.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    if (now <= limit_) return true;
    over_.store(true, std::memory_order_relaxed);
    return false;
}

namespace {

// Thrown by a counted allocation that the budget refuses, before anything is taken; the parse
// ends there.
struct BudgetSpent {};

// What a parse spends, told to a shared budget in steps of kSpendStep (parses side by side do not
// contend for it at every value); an allocation of a step or more is told at once, before it is
// made. No budget: nothing is counted.
class Spending {
public:
    static constexpr std::int64_t kSpendStep = 64 * 1024;

    explicit Spending(std::shared_ptr<Budget> budget = nullptr) : budget_(std::move(budget)) {}
    Spending(const Spending&) = delete;
    Spending& operator=(const Spending&) = delete;
    // The tree a parse built stays counted: a lifted batch's reader keeps what it read of it.
    ~Spending() { tell(); }

    bool counting() const { return budget_ != nullptr; }
    // bytes are about to be taken: false (take nothing) when the budget refuses them.
    bool charge(std::uint64_t bytes) {
        if (!budget_) return true;
        unsaid_ += std::int64_t(bytes);
        if (unsaid_ >= kSpendStep && !tell()) return false;
        return !budget_->exceeded();
    }
    // bytes went again.
    void refund(std::uint64_t bytes) {
        if (!budget_) return;
        unsaid_ -= std::int64_t(bytes);
        if (unsaid_ <= -kSpendStep) tell();
    }
    // Whatever is not told yet: false when the budget is spent, by this parse or another.
    bool tell() {
        if (!budget_) return true;
        const std::int64_t delta = std::exchange(unsaid_, 0);
        if (delta > 0) return budget_->spend(std::uint64_t(delta));
        if (delta < 0) budget_->release(std::uint64_t(-delta));
        return !budget_->exceeded();
    }
    bool exceeded() const { return budget_ && budget_->exceeded(); }

private:
    std::shared_ptr<Budget> budget_;
    std::int64_t unsaid_ = 0;  // counted here, not told yet
};

// The heap's own cost of one allocation of n bytes (glibc: a header of 8, steps of 16, 32 at least).
constexpr std::uint64_t heapCost(std::uint64_t n) { return std::max<std::uint64_t>(32, (n + 8 + 15) / 16 * 16); }

// A resource that counts what it hands out against a parse's spending, before it takes it from
// upstream (refused: BudgetSpent), and what comes back. With freeing set, upstream really frees
// (the heap); otherwise (an arena) memory stays counted until the arena goes. Disarmed once the
// parse that counts is over: the document's tree may still be changed while it is not shared.
class CountedResource final : public boost::json::memory_resource {
public:
    CountedResource(boost::json::memory_resource* upstream, bool freeing) : upstream_(upstream), freeing_(freeing) {}
    void countFor(Spending* spending) { spending_ = spending; }

private:
    void* do_allocate(std::size_t n, std::size_t align) override {
        const std::uint64_t cost = freeing_ ? heapCost(n) : n + (align > 1 ? align - 1 : 0);
        if (spending_ && !spending_->charge(cost)) {
            spending_->refund(cost);
            throw BudgetSpent{};
        }
        return upstream_->allocate(n, align);
    }
    void do_deallocate(void* p, std::size_t n, std::size_t align) override {
        upstream_->deallocate(p, n, align);
        if (spending_ && freeing_) spending_->refund(heapCost(n));
    }
    bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }

    boost::json::memory_resource* upstream_;
    const bool freeing_;
    Spending* spending_ = nullptr;
};

// What the heap takes for the tree's parts as Boost.JSON 1.81 lays them out: a value is 24 bytes,
// a member of an object 40 (its value, the key's place, the index's link); a text of more than 14
// characters is allocated with a header of 8, its capacity twice the inline 14 at least; a key
// always, without header; a list's table has a header of 8, an object's of 16 and, beyond 18
// members, an index of 4 bytes a member. Tables are made exactly as large as the parse found them.
constexpr std::uint64_t kValueBytes = sizeof(boost::json::value);
constexpr std::uint64_t kMemberBytes = sizeof(boost::json::key_value_pair);
constexpr std::uint64_t heapText(std::uint64_t n) { return n <= 14 ? 0 : heapCost(8 + std::max<std::uint64_t>(n, 28) + 1); }
constexpr std::uint64_t heapKey(std::uint64_t n) { return heapCost(n + 1); }
constexpr std::uint64_t heapList(std::uint64_t n) { return n ? heapCost(8 + kValueBytes * n) : 0; }
constexpr std::uint64_t heapObject(std::uint64_t n) {
    return n ? heapCost(16 + kMemberBytes * n + (n > 18 ? 4 * n : 0)) : 0;
}

// Builds the value tree like boost::json::parse, but reads every double from its own text with
// std::from_chars: Boost 1.81's fast path can be one unit in the last place off for 17-digit
// numbers, and an amount must read back exactly as it was written. With a budget, every part of
// the tree is counted before it is made: a tree on the heap by what the heap takes for it (below),
// one in an arena by that arena's counted resource; the stack counts its own memory.
struct PreciseHandler {
    static constexpr std::size_t max_object_size = boost::json::object::max_size();
    static constexpr std::size_t max_array_size = boost::json::array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();

    explicit PreciseHandler(boost::json::storage_ptr stackStorage) : stack(std::move(stackStorage)) {}

    boost::json::value_stack stack;
    std::string numberText;
    Spending* spending = nullptr;  // none: nothing is counted
    bool heapTree = false;         // the tree is on the heap: its parts are counted here

    using ec_t = boost::system::error_code;
    using sv = boost::json::string_view;

    // A part of the tree on the heap is about to be made.
    bool makes(std::uint64_t bytes, ec_t& ec) {
        if (!spending || !heapTree || bytes == 0 || spending->charge(bytes)) return true;
        ec = boost::json::error::exception;  // any failure stops the parse; the budget says which
        return false;
    }

    bool on_document_begin(ec_t&) { return true; }
    bool on_document_end(ec_t&) { return true; }
    bool on_object_begin(ec_t&) { return true; }
    bool on_object_end(std::size_t n, ec_t& ec) {
        if (!makes(heapObject(n), ec)) return false;
        stack.push_object(n);
        return true;
    }
    bool on_array_begin(ec_t&) { return true; }
    bool on_array_end(std::size_t n, ec_t& ec) {
        if (!makes(heapList(n), ec)) return false;
        stack.push_array(n);
        return true;
    }
    bool on_key_part(sv s, std::size_t, ec_t&) {
        stack.push_chars(s);
        return true;
    }
    bool on_key(sv s, std::size_t n, ec_t& ec) {
        if (!makes(heapKey(n), ec)) return false;
        stack.push_key(s);
        return true;
    }
    bool on_string_part(sv s, std::size_t, ec_t&) {
        stack.push_chars(s);
        return true;
    }
    bool on_string(sv s, std::size_t n, ec_t& ec) {
        if (!makes(heapText(n), ec)) return false;
        stack.push_string(s);
        return true;
    }
    bool on_number_part(sv s, ec_t& ec) { return keepDigits(s, ec); }
    bool on_int64(std::int64_t i, sv, ec_t&) {
        forgetDigits();
        stack.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, sv, ec_t&) {
        forgetDigits();
        stack.push_uint64(u);
        return true;
    }
    bool on_double(double d, sv s, ec_t& ec) {
        const char* first = s.data();
        const char* last = s.data() + s.size();
        if (!numberText.empty()) {
            if (!keepDigits(s, ec)) return false;
            first = numberText.data();
            last = numberText.data() + numberText.size();
        }
        double exact = 0;
        auto result = std::from_chars(first, last, exact);
        if (result.ec == std::errc() && result.ptr == last) d = exact;
        if (!std::isfinite(d)) {
            // Beyond a double's range (1e999): kept as its text, never as an infinity that would
            // be written back as null.
            const std::size_t kept = std::size_t(last - first);
            if (!makes(heapText(kept), ec)) return false;
            stack.push_string(sv(first, kept));
        } else {
            stack.push_double(d);
        }
        forgetDigits();
        return true;
    }
    bool on_bool(bool b, ec_t&) {
        stack.push_bool(b);
        return true;
    }
    bool on_null(ec_t&) {
        stack.push_null();
        return true;
    }
    bool on_comment_part(sv, ec_t&) { return true; }
    bool on_comment(sv, ec_t&) { return true; }

private:
    // The digits of a number that is not whole yet, its growth counted while the old and the new
    // buffer stand side by side.
    bool keepDigits(sv s, ec_t& ec) {
        const std::size_t needed = numberText.size() + s.size();
        if (needed > numberText.capacity()) {
            const std::size_t old = numberText.capacity();
            const std::size_t grown = std::max(needed, 2 * old);
            if (spending && !spending->charge(grown)) {
                ec = boost::json::error::exception;
                return false;
            }
            numberText.reserve(grown);
            if (spending) spending->refund(old);
        }
        numberText.append(s.data(), s.size());
        return true;
    }
    void forgetDigits() {
        if (numberText.empty()) return;
        if (spending) spending->refund(numberText.capacity());
        std::string().swap(numberText);
    }
};

// One text, whole or in the pieces it arrived in, parsed as if they were joined.
class Pieces {
public:
    explicit Pieces(std::string_view text) : one_(text) {}
    explicit Pieces(const QByteArrayList& list) : list_(&list) {}
    template <typename Fn>
    void each(Fn&& fn) const {
        if (!list_) return fn(one_);
        for (const QByteArray& piece : *list_) fn(std::string_view(piece.constData(), size_t(piece.size())));
    }

private:
    std::string_view one_;
    const QByteArrayList* list_ = nullptr;
};

boost::json::parse_options optionsFor(int maxDepth) {
    boost::json::parse_options options;
    options.max_depth = std::size_t(std::clamp(maxDepth, 1, kMaxDepth));
    return options;
}

// A freed arena's first block is kept for the next large document: its pages are mapped already,
// which saves much of what building a tree of that size costs again (one kept at a time, the latest).
struct Block {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
};
constexpr std::size_t kKeepFrom = std::size_t(1) << 20;
constexpr std::size_t kKeepAtMost = std::size_t(512) << 20;

std::mutex& spareMutex() {
    static std::mutex mutex;
    return mutex;
}
Block& spareBlock() {
    static Block block;
    return block;
}

Block freshBlock(std::size_t size) { return Block{std::unique_ptr<unsigned char[]>(new unsigned char[size]), size}; }

Block takeBlock(std::size_t size) {
    if (size >= kKeepFrom) {
        std::lock_guard lock(spareMutex());
        Block& spare = spareBlock();
        if (spare.size >= size && spare.size / 2 <= size) return std::exchange(spare, Block{});
    }
    return freshBlock(size);
}

void keepBlock(Block block) {
    if (block.size < kKeepFrom || block.size > kKeepAtMost) return;
    std::lock_guard lock(spareMutex());
    std::swap(spareBlock(), block);  // the one kept before goes after the lock is given back
}

// A tree takes about three times the size of its text.
constexpr std::size_t kHintAtMost = std::size_t(128) << 20;
std::size_t arenaSizeFor(std::size_t textSize) { return textSize * 3 + 4096; }

}  // namespace

// Its blocks are taken as they are needed, so only what the tree uses is ever touched; what the
// tree takes is counted through `counted` while a parse builds it.
struct Document::Arena {
    Block first;
    bool spare;  // its first block may be kept for the next large document
    std::optional<boost::json::monotonic_resource> resource;  // beyond the first block, from the heap
    std::optional<CountedResource> counted;                   // the tree's storage: resource, counted

    explicit Arena(std::size_t textSize, bool spare = true)
        : first(spare ? takeBlock(arenaSizeFor(textSize)) : freshBlock(arenaSizeFor(textSize))), spare(spare) {
        resource.emplace(first.bytes.get(), first.size);
        counted.emplace(&*resource, false);
    }
    ~Arena() {
        counted.reset();
        resource.reset();
        if (spare) keepBlock(std::move(first));
    }
    boost::json::storage_ptr storage() { return boost::json::storage_ptr(&*counted); }
};

namespace {

// The tree of a text fed to it piece by piece, in an arena (counted exactly) or on the heap
// (null: counted by what the heap takes), and counted against the budget when there is one. The
// parser's stack is on the heap, its memory counted as it comes and goes.
class TreeReader {
public:
    TreeReader(int maxDepth, Document::Arena* arena, std::shared_ptr<Budget> budget = nullptr)
        : spending_(std::move(budget)),
          stackMemory_(boost::json::storage_ptr().get(), true),
          parser_(optionsFor(maxDepth), boost::json::storage_ptr(&stackMemory_)),
          arena_(arena) {
        PreciseHandler& handler = parser_.handler();
        if (spending_.counting()) {
            handler.spending = &spending_;
            handler.heapTree = arena_ == nullptr;
            stackMemory_.countFor(&spending_);
            if (arena_) arena_->counted->countFor(&spending_);
        }
        handler.stack.reset(arena_ ? arena_->storage() : boost::json::storage_ptr());
    }
    ~TreeReader() {
        if (arena_) arena_->counted->countFor(nullptr);
    }
    TreeReader(const TreeReader&) = delete;
    TreeReader& operator=(const TreeReader&) = delete;

    bool write(std::string_view piece) {
        if (ec_) return false;
        try {
            const std::size_t used = parser_.write_some(true, piece.data(), piece.size(), ec_);
            if (!ec_ && used < piece.size()) ec_ = boost::json::error::extra_data;
        } catch (const BudgetSpent&) {
            ec_ = boost::json::error::exception;
        }
        return !ec_;
    }
    std::optional<Value> finish(std::string* error) {
        if (!ec_) {
            try {
                parser_.write_some(false, nullptr, 0, ec_);
            } catch (const BudgetSpent&) {
                ec_ = boost::json::error::exception;
            }
        }
        if (!ec_ && !spending_.tell()) ec_ = boost::json::error::exception;
        if (ec_) {
            if (error) *error = spending_.exceeded() ? "it would cost more than its budget" : ec_.message();
            return std::nullopt;
        }
        // The arena may go with its document before this reader does.
        if (arena_) arena_->counted->countFor(nullptr);
        arena_ = nullptr;
        return parser_.handler().stack.release();
    }
    bool exceeded() const { return spending_.exceeded(); }

private:
    Spending spending_;                                 // declared first: it outlives what it counts
    CountedResource stackMemory_;
    boost::json::basic_parser<PreciseHandler> parser_;  // its stack in stackMemory_
    Document::Arena* arena_;
    boost::system::error_code ec_;
};

std::optional<Value> parseText(const Pieces& pieces, int maxDepth, std::string* error,
                               std::shared_ptr<Budget> budget = nullptr) {
    TreeReader reader(maxDepth, nullptr, std::move(budget));
    pieces.each([&](std::string_view piece) { reader.write(piece); });
    return reader.finish(error);
}

}  // namespace

namespace {

// Where the characters that shape JSON are in 64 bytes, a bit each (bit k: byte k).
struct Marks {
    std::uint64_t quotes = 0, backslashes = 0, opens = 0, closes = 0, commas = 0;
};

Marks marksOf(const char* p) {
    Marks m;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), comma = _mm_set1_epi8(',');
    const __m128i lower = _mm_set1_epi8(0x20), open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i folded = _mm_or_si128(v, lower);  // '[' and ']' fold onto '{' and '}', and nothing else does
        const auto bits = [k](__m128i x) { return std::uint64_t(std::uint32_t(_mm_movemask_epi8(x))) << (16 * k); };
        m.quotes |= bits(_mm_cmpeq_epi8(v, quote));
        m.backslashes |= bits(_mm_cmpeq_epi8(v, backslash));
        m.commas |= bits(_mm_cmpeq_epi8(v, comma));
        m.opens |= bits(_mm_cmpeq_epi8(folded, open));
        m.closes |= bits(_mm_cmpeq_epi8(folded, close));
    }
#else
    for (int k = 0; k < 64; ++k) {
        const std::uint64_t bit = std::uint64_t(1) << k;
        switch (p[k]) {
        case '"': m.quotes |= bit; break;
        case '\\': m.backslashes |= bit; break;
        case ',': m.commas |= bit; break;
        case '{': case '[': m.opens |= bit; break;
        case '}': case ']': m.closes |= bit; break;
        default: break;
        }
    }
#endif
    return m;
}

// Bit k: the parity of bits 0 to k.
std::uint64_t prefixXor(std::uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// The elements of an ElementReader's array, cut out of a text as it is fed: the rest of the text
// goes on to the document's own parse, and the elements are parsed (and taken) a batch at a time
// on pool workers. Here only the bytes are scanned: strings, nesting and the root object's keys.
// Each batch is parsed whole, so a text is JSON only if the rest and every batch are.
class Splitter {
public:
    Splitter(std::shared_ptr<ElementReader> reader, int maxDepth, std::shared_ptr<Budget> budget)
        : batches_(std::make_shared<Batches>(std::move(reader), std::max(maxDepth - 1, 1), budget)),
          budget_(std::move(budget)) {}
    ~Splitter() {
        batches_->abandoned = true;
        if (budget_) budget_->release(counted_);
    }
    Splitter(const Splitter&) = delete;
    Splitter& operator=(const Splitter&) = delete;

    // What is not an element goes to rest, in order.
    template <typename Rest>
    void write(std::string_view piece, Rest&& rest);
    // After the last piece: every batch parsed and taken. False when one was no JSON; a failure
    // of the reader is rethrown.
    bool finish() { return batches_->settle() && !over_; }
    bool lifted() const { return lifted_; }
    // A batch was no JSON, or the budget is spent: the text cannot be read.
    bool failed() const { return batches_->failed || over_ || (budget_ && budget_->exceeded()); }
    // Stops every batch not parsed yet (from any thread): the text is not wanted any more.
    void stop() {
        batches_->abandoned = true;
        batches_->failed = true;
    }

private:
    struct Batches : std::enable_shared_from_this<Batches> {
        struct Job {
            std::string text;
            std::size_t counted = 0;  // of the budget, until the text goes
            std::size_t index = 0;
            bool mustHold = false;  // a cut comma comes before or after it: it holds an element
        };
        std::shared_ptr<ElementReader> reader;
        const int depth;
        const std::shared_ptr<Budget> budget;
        std::mutex mutex;
        std::condition_variable settled;
        std::deque<Job> waiting;
        std::size_t running = 0;
        std::exception_ptr error;
        std::atomic<bool> failed{false}, abandoned{false};

        Batches(std::shared_ptr<ElementReader> r, int d, std::shared_ptr<Budget> b)
            : reader(std::move(r)), depth(d), budget(std::move(b)) {}

        void add(Job job) {
            bool behind = false;
            {
                std::lock_guard lock(mutex);
                waiting.push_back(std::move(job));
                // The workers do not keep up: the splitter parses one itself rather than pile up texts.
                behind = waiting.size() > std::size_t(2 * std::max(QThreadPool::globalInstance()->maxThreadCount(), 1));
            }
            if (behind) runOne();
            else QThreadPool::globalInstance()->start([self = shared_from_this()] { self->runOne(); });
        }
        bool runOne() {
            Job job;
            {
                std::lock_guard lock(mutex);
                if (waiting.empty()) return false;
                job = std::move(waiting.front());
                waiting.pop_front();
                ++running;
            }
            if (!abandoned && !failed) {
                try {
                    auto arena = std::make_unique<Document::Arena>(job.text.size(), false);
                    TreeReader tree(depth, arena.get(), budget);
                    tree.write(job.text);
                    auto value = tree.finish(nullptr);
                    std::string().swap(job.text);
                    if (!value || (job.mustHold && value->as_array().empty())) {
                        failed = true;
                    } else if (!abandoned) {  // stopped meanwhile: its elements are no one's
                        auto elements = std::make_unique<Document>(std::move(arena));
                        elements->root() = std::move(*value);
                        reader->take(job.index, std::move(elements));
                    }
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!error) error = std::current_exception();
                    failed = true;
                }
            }
            std::string().swap(job.text);
            if (budget) budget->release(job.counted);
            {
                std::lock_guard lock(mutex);
                --running;
            }
            settled.notify_all();
            return true;
        }
        // Batches no worker has started yet are parsed here, so a pool thread never waits on the pool.
        bool settle() {
            while (runOne()) {
            }
            std::unique_lock lock(mutex);
            settled.wait(lock, [&] { return running == 0 && waiting.empty(); });
            if (error) std::rethrow_exception(error);
            return !failed;
        }
    };

    enum class Mode { Start, Root, Elements, Off };

    void keyEnded() {
        inKey_ = false;
        std::string decoded;
        if (key_.find('\\') == std::string::npos) {
            decoded = std::move(key_);
        } else if (auto text = tryParse(std::string_view("\"" + key_ + "\"")); text && text->is_string()) {
            decoded = std::string(text->get_string());
        }
        keyMatches_ = decoded == batches_->reader->key();
        key_.clear();
    }
    // A value of the root object begins with c; true when it is the reader's array, now cut out.
    bool rootValue(char c) {
        if (!awaitValue_) return false;
        awaitValue_ = false;
        lifted_ = c == '[';
        if (!lifted_) return false;
        batches_->settle();  // the key came before: its batches are all taken before they are dropped
        batches_->reader->begin();
        batch_ = "[";
        commas_ = 0;
        index_ = 0;
        afterCut_ = false;
        return true;
    }
    // The batch's bytes up to `at`, where the array ends: the rest of the text goes on from there.
    void arrayEnds(const char* p, std::size_t from, std::size_t at) {
        keep(p + from, at - from);
        cut(true);
        mode_ = Mode::Root;
        inString_ = false;
    }
    // A comma at `at`; between elements, it cuts a full batch. True when it did.
    bool commaCuts(const char* p, std::size_t from, std::size_t at) {
        if (depth_ != 2 || ++commas_ < batches_->reader->batch()) return false;
        keep(p + from, at - from);
        cut(false);
        return true;
    }
    void cut(bool last) {
        keep("]", 1);
        const std::size_t size = batch_.size();
        batches_->add({std::exchange(batch_, std::string()), std::exchange(counted_, 0), index_++, afterCut_ || !last});
        if (!last) {
            room(size + size / 4);  // the next batch is much the same size: one allocation
            batch_ = "[";
        }
        afterCut_ = !last;
        commas_ = 0;
    }

    // The batches' texts are held until their workers parse them: counted from when the batch's
    // text grows (the old and the new side by side) until its worker lets it go. Refused, the
    // text cannot be read and is kept no further.
    void keep(const char* bytes, std::size_t size) {
        if (over_ || !room(batch_.size() + size)) return;
        batch_.append(bytes, size);
    }
    bool room(std::size_t needed) {
        if (needed <= batch_.capacity()) return !over_;
        const std::size_t grown = std::max(needed, 2 * batch_.capacity());
        if (budget_ && !budget_->spend(grown)) {
            budget_->release(grown);
            over_ = true;
            return false;
        }
        batch_.reserve(grown);
        if (budget_) budget_->release(std::exchange(counted_, grown));
        return true;
    }

    std::shared_ptr<Batches> batches_;
    const std::shared_ptr<Budget> budget_;
    std::size_t counted_ = 0;  // of batch_'s text
    bool over_ = false;
    Mode mode_ = Mode::Start;
    std::size_t depth_ = 0;
    bool inString_ = false, escaped_ = false;
    bool expectKey_ = false, inKey_ = false, keyMatches_ = false, awaitValue_ = false;
    bool lifted_ = false, afterCut_ = false;
    std::string key_;
    std::string batch_;
    std::size_t commas_ = 0, index_ = 0;
};

template <typename Rest>
void Splitter::write(std::string_view piece, Rest&& rest) {
    const char* p = piece.data();
    const std::size_t n = piece.size();
    std::size_t pass = 0;  // outside the elements: where the bytes for rest begin
    std::size_t from = 0;  // within the elements: where the batch's bytes begin
    std::size_t i = 0;
    std::size_t slowUntil = 0;  // a backslash is near: byte by byte up to here
    while (i < n && mode_ != Mode::Off) {
        // Within the elements, 64 bytes at a time while no backslash is near: the strings are
        // found from the parity of the quotes, and only the marks outside them are visited.
        if (mode_ == Mode::Elements && i >= slowUntil && i + 64 <= n && !escaped_) {
            const Marks m = marksOf(p + i);
            if (m.backslashes) {
                slowUntil = i + 64;
                continue;
            }
            const std::uint64_t inside = prefixXor(m.quotes) ^ (inString_ ? ~std::uint64_t(0) : 0);
            std::uint64_t marks = (m.opens | m.closes | m.commas) & ~inside;
            bool ended = false;
            while (marks) {
                const std::size_t at = i + std::size_t(std::countr_zero(marks));
                const std::uint64_t bit = marks & (~marks + 1);
                marks ^= bit;
                if (m.opens & bit) {
                    ++depth_;
                } else if (m.closes & bit) {
                    if (--depth_ == 1) {
                        arrayEnds(p, from, at);
                        pass = at;
                        i = at + 1;
                        ended = true;
                        break;
                    }
                } else if (commaCuts(p, from, at)) {
                    from = at + 1;
                }
            }
            if (ended) continue;
            inString_ = (inside >> 63) != 0;
            i += 64;
            continue;
        }
        if (inString_) {
            std::size_t j = i;
            while (j < n) {
                const char d = p[j];
                if (escaped_) {
                    escaped_ = false;
                } else if (d == '\\') {
                    escaped_ = true;
                } else if (d == '"') {
                    break;
                }
                ++j;
            }
            if (inKey_) key_.append(p + i, j - i);
            if (j == n) break;
            inString_ = false;
            if (inKey_) keyEnded();
            i = j + 1;
            continue;
        }
        const char c = p[i];
        if (mode_ == Mode::Start) {
            if (c == '{') {
                mode_ = Mode::Root;
                depth_ = 1;
                expectKey_ = true;
            } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                mode_ = Mode::Off;
            }
            ++i;
            continue;
        }
        if (mode_ == Mode::Elements) {
            switch (c) {
            case '"': inString_ = true; break;
            case '{':
            case '[': ++depth_; break;
            case '}':
            case ']':
                if (--depth_ == 1) {
                    arrayEnds(p, from, i);
                    pass = i;
                }
                break;
            case ',':
                if (commaCuts(p, from, i)) from = i + 1;
                break;
            default: break;
            }
            ++i;
            continue;
        }
        // The root object, and the values of its other members.
        if (depth_ == 1) {
            switch (c) {
            case ' ': case '\t': case '\n': case '\r': break;
            case ',': expectKey_ = true; break;
            case ':':
                awaitValue_ = keyMatches_;
                keyMatches_ = false;
                break;
            case '"':
                inString_ = true;
                if (expectKey_) {
                    expectKey_ = false;
                    inKey_ = true;
                } else {
                    rootValue(c);
                }
                break;
            case '}':
                depth_ = 0;
                mode_ = Mode::Off;
                break;
            case ']':
                --depth_;
                mode_ = Mode::Off;  // no JSON: rest tells
                break;
            case '{':
            case '[':
                if (rootValue(c)) {
                    rest(std::string_view(p + pass, i + 1 - pass));
                    mode_ = Mode::Elements;
                    depth_ = 2;
                    from = i + 1;
                    ++i;
                    continue;
                }
                ++depth_;
                break;
            default: rootValue(c); break;
            }
            ++i;
            continue;
        }
        switch (c) {
        case '"': inString_ = true; break;
        case '{':
        case '[': ++depth_; break;
        case '}':
        case ']': --depth_; break;
        default: break;
        }
        ++i;
    }
    if (mode_ == Mode::Elements) {
        keep(p + from, n - from);
    } else if (pass < n) {
        rest(std::string_view(p + pass, n - pass));
    }
}

}  // namespace

Document::Document(Value root) : root_(std::move(root)) {}

Document::Document(std::unique_ptr<Arena> arena)
    : arena_(std::move(arena)), root_(arena_->storage()) {}

Document::~Document() = default;

struct DocumentParser::State {
    std::unique_ptr<Document::Arena> arena;
    // The storage does not own the arena: the document does, so the tree needs no walk to be freed.
    TreeReader reader;
    int maxDepth;
    std::shared_ptr<Budget> budget;
    std::optional<Splitter> split;
    bool failed = false;
    std::atomic<bool> stopped{false};
    // A hint is believed up to a size: an answer's stated length is no reason to take any memory.
    // The depth as the plain parse reads it, so that lifted elements nest no deeper than there.
    State(std::size_t sizeHint, int depth, std::shared_ptr<Budget> b)
        : arena(std::make_unique<Document::Arena>(std::min(sizeHint, kHintAtMost))),
          reader(depth, arena.get(), b),
          maxDepth(std::clamp(depth, 1, kMaxDepth)),
          budget(std::move(b)) {}
};

DocumentParser::DocumentParser(std::size_t sizeHint, int maxDepth, std::shared_ptr<Budget> budget)
    : state_(std::make_unique<State>(sizeHint, maxDepth, std::move(budget))) {}

DocumentParser::~DocumentParser() = default;

void DocumentParser::lift(std::shared_ptr<ElementReader> reader) {
    if (reader) state_->split.emplace(std::move(reader), state_->maxDepth, state_->budget);
}

void DocumentParser::stop() {
    state_->stopped = true;
    if (state_->split) state_->split->stop();
}

bool DocumentParser::write(std::string_view piece) {
    if (state_->failed || state_->stopped) return false;
    if (!state_->split) {
        state_->failed = !state_->reader.write(piece);
        return !state_->failed;
    }
    bool ok = true;
    state_->split->write(piece, [&](std::string_view rest) { ok = state_->reader.write(rest) && ok; });
    // A batch that failed, or a budget spent by another parse of this text, ends the reading here.
    state_->failed = !ok || state_->split->failed() || (state_->budget && state_->budget->exceeded());
    return !state_->failed;
}

std::unique_ptr<Document> DocumentParser::finish(std::string* error) {
    if (state_->split && (!state_->split->finish() || state_->stopped)) {
        if (error) *error = "an element of a lifted array is no JSON";
        return nullptr;
    }
    if (state_->stopped) {
        if (error) *error = "it was not wanted any more";
        return nullptr;
    }
    auto value = state_->reader.finish(error);
    if (!value) return nullptr;
    auto document = std::make_unique<Document>(std::move(state_->arena));
    document->root() = std::move(*value);
    document->lifted_ = state_->split && state_->split->lifted();
    return document;
}

namespace {

std::unique_ptr<Document> parseDocumentText(const Pieces& pieces, std::size_t size, int maxDepth, std::string* error) {
    DocumentParser parser(size, maxDepth);
    pieces.each([&](std::string_view piece) { parser.write(piece); });
    return parser.finish(error);
}

std::size_t sizeOf(const QByteArrayList& pieces) {
    std::size_t size = 0;
    for (const QByteArray& piece : pieces) size += size_t(piece.size());
    return size;
}

}  // namespace

struct ValueParser::State {
    TreeReader reader;
    State(int maxDepth, Budget* budget)
        : reader(maxDepth, nullptr, std::shared_ptr<Budget>(std::shared_ptr<Budget>(), budget)) {}  // not owned
};

ValueParser::ValueParser(int maxDepth, Budget* budget) : state_(std::make_unique<State>(maxDepth, budget)) {}

ValueParser::~ValueParser() = default;

bool ValueParser::write(std::string_view piece) { return state_->reader.write(piece); }

std::optional<Value> ValueParser::finish() { return state_->reader.finish(nullptr); }

Value parse(std::string_view text, int maxDepth) {
    std::string error;
    auto value = parseText(Pieces(text), maxDepth, &error);
    if (!value) throw ParseError("Malformed JSON: " + error);
    return std::move(*value);
}

std::optional<Value> tryParse(std::string_view text, int maxDepth) {
    return parseText(Pieces(text), maxDepth, nullptr);
}

std::optional<Value> tryParse(const QByteArrayList& pieces, int maxDepth, Budget* budget) {
    // Not owned: the caller's budget outlives the parse.
    return parseText(Pieces(pieces), maxDepth, nullptr, std::shared_ptr<Budget>(std::shared_ptr<Budget>(), budget));
}

std::optional<Object> tryParseObject(const QByteArray& bytes) {
    auto value = tryParse(bytes);
    if (!value || !value->is_object()) return std::nullopt;
    return std::move(value->as_object());
}

std::optional<Object> tryParseObject(const QByteArrayList& pieces, Budget* budget) {
    auto value = tryParse(pieces, kMaxDepth, budget);
    if (!value || !value->is_object()) return std::nullopt;
    return std::move(value->as_object());
}

std::unique_ptr<Document> parseDocument(std::string_view text) {
    std::string error;
    auto document = parseDocumentText(Pieces(text), text.size(), kMaxDepth, &error);
    if (!document) throw ParseError("Malformed JSON: " + error);
    return document;
}

std::unique_ptr<Document> tryParseDocument(std::string_view text) {
    return parseDocumentText(Pieces(text), text.size(), kMaxDepth, nullptr);
}

std::unique_ptr<Document> tryParseDocument(const QByteArrayList& pieces, int maxDepth) {
    return parseDocumentText(Pieces(pieces), sizeOf(pieces), maxDepth, nullptr);
}

std::string formatDouble(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    // Shortest round-trip digits in scientific form: d[.ddd]e±x
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, result.ptr);
    bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    auto ePos = sci.find('e');
    int exponent = std::stoi(sci.substr(ePos + 1));
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.') digits.push_back(c);
    std::string out;
    if (exponent >= 21 || exponent < -6) {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(exponent));
    } else if (exponent < 0) {
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        size_t intLen = size_t(exponent) + 1;
        if (digits.size() <= intLen) {
            out = digits + std::string(intLen - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, intLen) + "." + digits.substr(intLen);
        }
    }
    return negative ? "-" + out : out;
}

namespace {

void writeString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out.push_back(char(c));
            }
        }
    }
    out.push_back('"');
}

void writeValue(std::string& out, const Value& value, int depth) {
    switch (value.kind()) {
    case boost::json::kind::null: out += "null"; break;
    case boost::json::kind::bool_: out += value.get_bool() ? "true" : "false"; break;
    case boost::json::kind::int64: out += std::to_string(value.get_int64()); break;
    case boost::json::kind::uint64: out += std::to_string(value.get_uint64()); break;
    case boost::json::kind::double_: {
        double d = value.get_double();
        // JSON has no NaN or infinity; such a value goes out as null rather than as broken JSON.
        out += std::isfinite(d) ? formatDouble(d) : "null";
        break;
    }
    case boost::json::kind::string: writeString(out, value.get_string()); break;
    case boost::json::kind::array: {
        if (depth >= kMaxDepth) throw WriteError("JSON nested deeper than " + std::to_string(kMaxDepth) + " levels");
        out.push_back('[');
        bool first = true;
        for (const auto& item : value.get_array()) {
            if (!first) out.push_back(',');
            first = false;
            writeValue(out, item, depth + 1);
        }
        out.push_back(']');
        break;
    }
    case boost::json::kind::object: {
        if (depth >= kMaxDepth) throw WriteError("JSON nested deeper than " + std::to_string(kMaxDepth) + " levels");
        out.push_back('{');
        bool first = true;
        for (const auto& entry : value.get_object()) {
            if (!first) out.push_back(',');
            first = false;
            writeString(out, entry.key());
            out.push_back(':');
            writeValue(out, entry.value(), depth + 1);
        }
        out.push_back('}');
        break;
    }
    }
}

}  // namespace

QByteArray write(const Value& value) {
    std::string out;
    writeValue(out, value, 0);
    return QByteArray(out.data(), qsizetype(out.size()));
}

QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

boost::json::string fromQString(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    return boost::json::string(std::string_view(utf8.constData(), size_t(utf8.size())));
}

namespace {

void appendTextForm(std::string& out, const Value& value) {
    switch (value.kind()) {
    case boost::json::kind::null: out += "null"; break;
    case boost::json::kind::bool_: out += value.get_bool() ? "true" : "false"; break;
    case boost::json::kind::int64: out += std::to_string(value.get_int64()); break;
    case boost::json::kind::uint64: out += std::to_string(value.get_uint64()); break;
    case boost::json::kind::double_: out += formatDouble(value.get_double()); break;
    case boost::json::kind::string: out += std::string_view(value.get_string()); break;
    case boost::json::kind::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& item : value.get_array()) {
            if (!first) out += ", ";
            first = false;
            appendTextForm(out, item);
        }
        out.push_back(']');
        break;
    }
    case boost::json::kind::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& entry : value.get_object()) {
            if (!first) out += ", ";
            first = false;
            out += std::string_view(entry.key());
            out += ": ";
            appendTextForm(out, entry.value());
        }
        out.push_back('}');
        break;
    }
    }
}

}  // namespace

QString textForm(const Value& value) {
    if (value.is_string()) return toQString(value.get_string());
    std::string out;
    appendTextForm(out, value);
    return toQString(std::string_view(out));
}

}  // namespace kit::json
