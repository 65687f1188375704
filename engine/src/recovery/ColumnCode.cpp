#include "recovery/ColumnCode.h"

#include "files/File.h"
#include "files/ReadSome.h"
#include "work/InOrder.h"
#include "work/Stop.h"
#include "work/WorkerPool.h"

#include <partwright/Failure.h>

#include <isa-l/erasure_code.h>

#include <algorithm>
#include <cerrno>

namespace partwright {

namespace {

// What every slice in flight holds together, an input and the outputs: well under
// what a split may take, whatever the set.
constexpr std::int64_t kBudget = 4 * 1024 * 1024;
constexpr std::int64_t kLargestSlice = 1024 * 1024;
// ISA-L codes 64 bytes at a time where it can.
constexpr std::int64_t kSliceStep = 64;
// Four cores code a GiB in about a fifth of a second, as fast as the page
// cache gives the segments; more only take processors from the hashing.
constexpr unsigned kMostCodeWorkers = 4;

// The buffers of one slice in flight: one input's columns at a time, added
// into every output's, so that a slice of a set of hundreds of segments is
// still large enough to cost few reads.
struct Slot {
    std::vector<std::uint8_t> in, out;
    std::vector<std::uint8_t*> outRows;

    Slot(std::size_t outputs, std::size_t slice)
        : in(slice), out(outputs * slice), outRows(outputs) {
        for (std::size_t i = 0; i < outputs; ++i)
            outRows[i] = out.data() + i * slice;
    }
};

// A slice coded into its slot, to be given out.
struct Coded {};

// Fills buffer with length bytes of input from column on, zeros past its end.
void ReadColumns(const CodeInput& input, std::int64_t column, std::uint8_t* buffer,
                 std::int64_t length) {
    const std::int64_t held = std::clamp<std::int64_t>(input.length - column, 0, length);
    std::int64_t done = 0;
    while (done < held) {
        const ssize_t got =
            ReadSomeAt(input.fd, buffer + done, static_cast<std::size_t>(held - done),
                       static_cast<off_t>(input.offset + column + done));
        if (got < 0)
            throw EReadError(input.path, Cause::System(errno));
        if (got == 0)
            throw EReadError(input.path, Cause()); // shorter than the set says
        done += got;
    }
    std::fill(buffer + held, buffer + length, std::uint8_t{0});
}

std::int64_t SliceFor(std::size_t pieces, std::size_t slots, std::int64_t columns) {
    std::int64_t slice = kBudget / static_cast<std::int64_t>(pieces * slots);
    slice = std::clamp<std::int64_t>(slice / kSliceStep * kSliceStep, kSliceStep, kLargestSlice);
    // No more than the pieces hold, rounded up to a step.
    return std::min(slice, (columns + kSliceStep - 1) / kSliceStep * kSliceStep);
}

} // namespace

void RunCode(const std::vector<CodeInput>& inputs, const std::vector<CodeOutput>& outputs,
             const std::vector<std::uint8_t>& coefficients, std::int64_t columns,
             const std::atomic<bool>* stop) {
    if (outputs.empty() || columns <= 0)
        return;
    const int k = static_cast<int>(inputs.size());
    const int rows = static_cast<int>(outputs.size());
    std::vector<std::uint8_t> tables(static_cast<std::size_t>(32 * k * rows));
    // ISA-L only reads the coefficients, through a pointer that is not const.
    ec_init_tables(k, rows, const_cast<std::uint8_t*>(coefficients.data()), tables.data());

    const unsigned workers = UsefulWorkers(kMostCodeWorkers);
    // A slot for each slice given out, one of them being given out while the
    // workers code the next ones; one alone, where the slices are coded in
    // turn on this thread.
    const std::size_t slotCount = workers > 1 ? InOrder<Coded>::kPerWorker * workers : 1;
    const std::int64_t slice = SliceFor(1 + outputs.size(), slotCount, columns);
    const std::int64_t slices = (columns + slice - 1) / slice;
    std::vector<Slot> slots;
    slots.reserve(slotCount);
    for (std::size_t i = 0; i < slotCount; ++i)
        slots.emplace_back(outputs.size(), static_cast<std::size_t>(slice));

    const auto code = [&](std::int64_t number, const StopFlags& flags) {
        StopIfAsked(flags);
        Slot& slot = slots[static_cast<std::size_t>(number) % slotCount];
        const std::int64_t column = number * slice;
        const std::int64_t length = std::min(slice, columns - column);
        std::fill(slot.out.begin(), slot.out.end(), std::uint8_t{0});
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            // Past an input's end its columns are zeros, which add nothing.
            if (inputs[i].length <= column)
                continue;
            ReadColumns(inputs[i], column, slot.in.data(), length);
            ec_encode_data_update(static_cast<int>(length), k, rows, static_cast<int>(i),
                                  tables.data(), slot.in.data(), slot.outRows.data());
        }
        return Coded{};
    };
    const auto giveOut = [&](std::int64_t number) {
        const Slot& slot = slots[static_cast<std::size_t>(number) % slotCount];
        const std::int64_t column = number * slice;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const std::int64_t length =
                std::clamp<std::int64_t>(outputs[i].length - column, 0, slice);
            if (length > 0)
                outputs[i].put({slot.outRows[i], static_cast<std::size_t>(length)});
        }
    };

    // After the slots, so that whatever unwinds from here stops the slices
    // still running before the slots go.
    InOrder<Coded> work(workers, stop);
    std::int64_t next = 0;
    for (std::int64_t taken = 0; taken < slices; ++taken) {
        while (next < slices && work.HasRoom()) {
            work.Give([&code, number = next](const StopFlags& flags, bool) {
                return code(number, flags);
            });
            ++next;
        }
        work.TakeNext();
        giveOut(taken);
        StopIfAsked(stop);
    }
}

} // namespace partwright
