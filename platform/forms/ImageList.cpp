// The image list: pictures by key and index.
#include "platform/forms/ImageList.h"

#include <atomic>
#include <ostream>

#include "platform/forms/errors.h"

namespace forms {

namespace {
// Holds pictures in order and finds them by key or by an index that counts from 1. ListImages and
// Remove go through Find, which raises an error instead of reporting a miss, so both use its
// result unchecked. Add and Remove renumber the images, and like Clear they then take a new
// revision, which tells a holder of an older one that the list has changed.
constexpr const char* kSource = "ImageList";

// Revisions are drawn from one count for all lists, so no two lists (nor a list and one made later
// at its address) share one.
std::uint64_t NextRevision() {
    static std::atomic<std::uint64_t> next{0};
    return ++next;
}
} // namespace

ImageList::ImageList(Form& owner, std::string name, int index)
    : Control(owner, std::move(name), index), revision_(NextRevision()) {}

// Returns a position counted from 0, so index 3 gives 2. Keys are compared with case.
int ImageList::Find(const KeyOrIndex& which) const {
    if (which.IsKey()) {
        for (size_t i = 0; i < images_.size(); ++i)
            if (images_[i].Key == which.Key()) return static_cast<int>(i);
        RaiseVbError(35601, {}, kSource);
    }
    if (!which.IsIndex()) RaiseVbError(35601, {}, kSource);
    int i = which.Index();
    if (i < 1 || i > Count()) RaiseVbError(35600, {}, kSource);
    return i - 1;
}

const ListImage& ImageList::Add(int index, const std::string& key, Picture picture) {
    // Count + 1 appends: with two images 1 to 3 are accepted and 4 raises. Both checks come before
    // any change, so a refused Add leaves the list as it was.
    if (index != -1 && (index < 1 || index > Count() + 1)) RaiseVbError(35600, {}, kSource);
    if (!key.empty() && HasKey(key)) RaiseVbError(35602, {}, kSource);
    size_t at = index == -1 ? images_.size() : static_cast<size_t>(index - 1);
    ListImage image;
    image.Key = key;
    image.Picture = picture ? std::move(picture)
                            : Picture{Name() + ":" + (key.empty() ? std::to_string(images_.size() + 1) : key)};
    images_.insert(images_.begin() + static_cast<long>(at), std::move(image));
    for (size_t i = 0; i < images_.size(); ++i) images_[i].Index = static_cast<int>(i) + 1;
    revision_ = NextRevision();
    // The reference points into the vector, so the next Add, Remove or Clear can invalidate it.
    return images_[at];
}

const ListImage& ImageList::ListImages(const KeyOrIndex& which) const {
    return images_[static_cast<size_t>(Find(which))];
}

bool ImageList::HasKey(const std::string& key) const {
    for (auto& i : images_)
        if (i.Key == key) return true;
    return false;
}

void ImageList::Remove(const KeyOrIndex& which) {
    images_.erase(images_.begin() + Find(which));
    for (size_t i = 0; i < images_.size(); ++i) images_[i].Index = static_cast<int>(i) + 1;
    revision_ = NextRevision();
}

void ImageList::Clear() {
    images_.clear();
    revision_ = NextRevision();
}

void ImageList::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " Count=" << Count();
    for (auto& i : images_) out << ' ' << i.Index << '=' << (i.Key.empty() ? "\"\"" : i.Key);
    out << '\n';
}

} // namespace forms
