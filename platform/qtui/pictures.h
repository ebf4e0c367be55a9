// The pictures the renderer draws for the model's picture identities: image-list keys of tree and
// list views ("ImageList1:StackClosed"), cell pictures ("check"), picture-box pictures ("Land") and
// window icons ("103", the product). The model keeps identities, not pixels, so each is drawn here
// from what its key names: a folder, a page, a server, a bin, a printer, a check box..., marked with
// the colour and letter of its kind, so that different keys look different.
#pragma once

#include <QIcon>
#include <QPixmap>

#include <string>

namespace qtui {

// The key a picture identity names, without the image list's "<list>:" prefix.
std::string PictureKey(const std::string& id);
// The picture drawn size by size pixels (the same pixels for the same id and size).
QPixmap DrawPicture(const std::string& id, int size);
// The icon of a picture identity (16 and 32 pixels), kept once drawn.
const QIcon& PictureIcon(const std::string& id);

} // namespace qtui
