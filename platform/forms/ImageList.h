// The image list control: pictures by key and 1-based index, which tree views and list views
// name for their items' images.
//
// Stands in for the common-control image list as Visual Basic wraps it. State lives in the
// control object; not thread-safe. Deliberate difference: a picture is an identity (the list's
// name and the image's key or index), not pixels, so code can compare pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms/Control.h"

namespace forms {

struct ListImage {
    std::string Key;
    int Index = 0;
    forms::Picture Picture;
    std::string Tag;
};

class ImageList : public Control {
public:
    ImageList(Form& owner, std::string name, int index = -1);
    const char* TypeName() const override { return "ImageList"; }

    // Adds an image; a duplicate key raises 35602, index outside 1..Count+1 raises 35600.
    // Without a picture, the image's identity is "<list>:<key or index>".
    const ListImage& Add(int index = -1, const std::string& key = "", Picture picture = {});
    // By key (35601 when missing) or 1-based index (35600).
    const ListImage& ListImages(const KeyOrIndex& which) const;
    bool HasKey(const std::string& key) const;
    int Count() const { return static_cast<int>(images_.size()); }
    void Remove(const KeyOrIndex& which);
    void Clear();
    // Names this list's keys as they are now: it changes with every Add, Remove and Clear and is never
    // the same for two lists, so a key found at one revision is still there while it stays.
    std::uint64_t Revision() const { return revision_; }
    int ImageWidth() const { return imageWidth_; }
    void SetImageWidth(int v) { imageWidth_ = v; }
    int ImageHeight() const { return imageHeight_; }
    void SetImageHeight(int v) { imageHeight_ = v; }

    void Dump(std::ostream& out) const override;

private:
    int Find(const KeyOrIndex& which) const;
    std::vector<ListImage> images_;
    std::uint64_t revision_;
    int imageWidth_ = 16;
    int imageHeight_ = 16;
};

} // namespace forms
