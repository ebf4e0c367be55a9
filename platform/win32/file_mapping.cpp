// File mappings: the Win32 entry points and the shared block behind them.
//
// Stands in for the kernel's section objects backed by the page file (see file_mapping.h). The
// object file keeps the block's size at the data offset and the block after it; a view maps the
// whole object file shared, so every process's view sees the same bytes. This process's views are
// kept by address, each holding its mapping's state alive. Never throws; safe across threads and
// processes.
#include "platform/win32/file_mapping.h"
#include "platform/win32/call_helpers.h"
#include "platform/win32/kernel_objects.h"
#include "platform/win32/system.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace vyk::kernel {
namespace {

// The size takes the 8 bytes between kSizeOffset and kBlockOffset, which matches the std::uint64_t
// that MakeMapping writes and reads. Changing the width of one means changing the other.
constexpr off_t kSizeOffset = LockFile::kDataOffset;
constexpr off_t kBlockOffset = LockFile::kDataOffset + 8;

// Shared by mapping objects and views. Holding the LockFile here keeps Fd() usable for as long as
// any of them remains.
class MappingState {
public:
    MappingState(std::shared_ptr<LockFile> file, std::uint32_t size) : file_(std::move(file)), size_(size) {}
    std::uint32_t Size() const { return size_; }
    int Fd() const { return file_->Fd(); }

private:
    std::shared_ptr<LockFile> file_;
    std::uint32_t size_;
};

class MappingObject : public Object {
public:
    explicit MappingObject(std::shared_ptr<MappingState> state) : state_(std::move(state)) {}
    const std::shared_ptr<MappingState>& State() const { return state_; }

private:
    std::shared_ptr<MappingState> state_;
};

// Keeps what munmap needs: base is the address mmap returned, which lies kBlockOffset bytes below
// the pointer the caller holds, and length counts those leading bytes too.
struct View {
    void* base;
    size_t length;
    std::shared_ptr<MappingState> state;
};

struct Views {
    // Guards byAddress, whose keys are the block addresses given to callers, not the mmap bases.
    std::mutex mutex;
    std::map<const void*, View> byAddress;
};

Views& TheViews() {
    // Made on first use and never deleted, so views can still be unmapped while static objects are
    // being destroyed at exit.
    static Views* views = new Views;
    return *views;
}

// size 0 opens an existing mapping only.
std::shared_ptr<MappingObject> MakeMapping(const std::string& name, std::uint32_t size, bool& existed, DWORD& error) {
    const bool mustExist = size == 0;
    // Growing the file comes first, so that the whole block has file behind it before its size is
    // recorded; the added bytes read as zero. A size of 100 gives a file of kBlockOffset + 100
    // bytes. The exception thrown on failure becomes ERROR_NOT_ENOUGH_MEMORY in the catch below.
    auto init = [size](LockFile& file) {
        const std::uint64_t stored = size;
        if (::ftruncate(file.Fd(), kBlockOffset + static_cast<off_t>(size)) != 0 ||
            !file.WriteAt(kSizeOffset, &stored, sizeof stored))
            throw std::bad_alloc();
    };
    std::shared_ptr<void> state;
    try {
        state = ShareState("mapping", name.c_str(), mustExist, existed, error, init,
                           [&error](std::shared_ptr<LockFile> file) -> std::shared_ptr<void> {
                               std::uint64_t stored = 0;
                               // The size is taken from the file, not from the argument, since an
                               // opener passes 0 and cannot know it. The upper limit protects the
                               // cast below: 0x100000001 would otherwise be cut to 1.
                               if (!file->ReadAt(kSizeOffset, &stored, sizeof stored) || stored == 0 ||
                                   stored > 0xFFFFFFFFu) {
                                   error = ERROR_INVALID_HANDLE;
                                   return nullptr;
                               }
                               return std::make_shared<MappingState>(std::move(file),
                                                                     static_cast<std::uint32_t>(stored));
                           });
    } catch (const std::bad_alloc&) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    if (!state) return nullptr;
    // The cast from void relies on every state shared under "mapping" being a MappingState, as the
    // lambda above makes.
    return std::make_shared<MappingObject>(std::static_pointer_cast<MappingState>(state));
}

} // namespace
} // namespace vyk::kernel

using vyk::win32::Guarded;
using vyk::win32::HandleFor;
using vyk::win32::NameToOpen;
using vyk::win32::NormaliseName;

HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD, DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow,
                          LPCSTR lpName) {
    return Guarded(
        [&]() -> HANDLE {
            // Only mappings without a file of their own are supported, with sizes that fit 32
            // bits. A zero size must be refused here because MakeMapping would take it as a
            // request to open.
            if (hFile != INVALID_HANDLE_VALUE || dwMaximumSizeHigh != 0 || dwMaximumSizeLow == 0) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            std::string name;
            if (!NormaliseName(lpName, name)) {
                SetLastError(ERROR_FILENAME_EXCED_RANGE);
                return nullptr;
            }
            bool existed = false;
            DWORD error = 0;
            auto object = vyk::kernel::MakeMapping(name, dwMaximumSizeLow, existed, error);
            return HandleFor(std::move(object), error, existed, true);
        },
        nullptr);
}

HANDLE OpenFileMappingA(DWORD, BOOL, LPCSTR lpName) {
    return Guarded(
        [&]() -> HANDLE {
            std::string name;
            if (!NameToOpen(lpName, name)) return nullptr;
            bool existed = false;
            DWORD error = 0;
            auto object = vyk::kernel::MakeMapping(name, 0, existed, error);
            return HandleFor(std::move(object), error, existed, false);
        },
        nullptr);
}

// The access argument is ignored and views are always readable and writable. The byte count is
// only checked against the block's size: for a block of 4096, asking for 0 or 100 maps all 4096,
// and asking for 5000 fails with ERROR_ACCESS_DENIED.
LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD, DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                     SIZE_T dwNumberOfBytesToMap) {
    return Guarded(
        [&]() -> LPVOID {
            auto object = vyk::kernel::LookupAs<vyk::kernel::MappingObject>(hFileMappingObject);
            if (!object) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            if (dwFileOffsetHigh != 0 || dwFileOffsetLow != 0) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            const auto& state = object->State();
            if (dwNumberOfBytesToMap > state->Size()) {
                SetLastError(ERROR_ACCESS_DENIED);
                return nullptr;
            }
            const size_t length = static_cast<size_t>(vyk::kernel::kBlockOffset) + state->Size();
            // Mapping starts at file offset 0 because mmap accepts only page-aligned offsets; the
            // block is then reached by adding kBlockOffset.
            void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, state->Fd(), 0);
            if (base == MAP_FAILED) {
                SetLastError(vyk::system::FromErrno(errno));
                return nullptr;
            }
            void* block = static_cast<char*>(base) + vyk::kernel::kBlockOffset;
            auto& views = vyk::kernel::TheViews();
            std::lock_guard lock(views.mutex);
            // The entry's copy of state lets the view outlive the mapping's handle.
            views.byAddress[block] = vyk::kernel::View{base, length, state};
            return block;
        },
        nullptr);
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) {
    return Guarded(
        [&]() -> BOOL {
            // Declared outside the locked scope so that its hold on the state is dropped after the
            // mutex is released.
            vyk::kernel::View view{};
            {
                auto& views = vyk::kernel::TheViews();
                std::lock_guard lock(views.mutex);
                // Only the exact pointer MapViewOfFile returned is found; an address inside the
                // block fails.
                auto it = views.byAddress.find(lpBaseAddress);
                if (it == views.byAddress.end()) {
                    SetLastError(ERROR_INVALID_ADDRESS);
                    return FALSE;
                }
                // The entry goes before munmap. Once unmapped, the address may be handed to
                // another thread's MapViewOfFile, and a later erase would remove that new view's
                // entry.
                view = std::move(it->second);
                views.byAddress.erase(it);
            }
            ::munmap(view.base, view.length);
            return TRUE;
        },
        FALSE);
}

namespace vyk::mapping {

// Gives the size of the whole block without the bytes before it, whatever count was asked for when
// mapping. An unknown address gives 0 and leaves the last error alone.
SIZE_T ViewSize(LPCVOID lpBaseAddress) {
    auto& views = vyk::kernel::TheViews();
    std::lock_guard lock(views.mutex);
    auto it = views.byAddress.find(lpBaseAddress);
    return it == views.byAddress.end() ? 0 : it->second.state->Size();
}

} // namespace vyk::mapping
