// A SpillStore in a string, for the engine's tests: it counts what the piece
// list asks of it, and can be told to fail as a full disk would.
#pragma once

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine/report.h"
#include "engine/spill_store.h"

namespace cleftwise::test {

struct MemoryStoreLog {
    std::string bytes;  // what was appended
    std::atomic<std::size_t> appends{0}, reads{0}, stores{0};
    // Appending past this many bytes fails.
    std::size_t room = std::string::npos;
};

class MemoryStore : public SpillStore {
public:
    explicit MemoryStore(MemoryStoreLog& log) : log_(log) {}
    void append(std::string_view bytes) override {
        if (log_.bytes.size() + bytes.size() > log_.room)
            throw Failure("No space left in the store");
        log_.bytes.append(bytes);
        ++log_.appends;
    }
    void read(std::uint64_t offset, std::size_t n, char* to) const override {
        if (offset + n > log_.bytes.size())
            throw Failure("Read past the end of the store");
        std::memcpy(to, log_.bytes.data() + offset, n);
        ++log_.reads;
    }

private:
    MemoryStoreLog& log_;
};

// A maker of MemoryStores that all write to log.
inline SpillStoreMaker MemoryStores(MemoryStoreLog& log) {
    return [&log] {
        ++log.stores;
        return std::make_unique<MemoryStore>(log);
    };
}

}  // namespace cleftwise::test
