// Enhanced metafiles: a picture recorded through a device context and played back into a
// rectangle of another one, scaled, with its frame and description.
//
// Part of the GDI stand-in (gdi.h). A metafile records what a context draws, in the pixels of its
// reference context (its frame in hundredths of a millimetre at that context's pixels per inch),
// and keeps the record in this process; no file is written (a file name is refused). State: the
// metafiles live until DeleteEnhMetaFile, guarded by the GDI's lock. Difference from Windows: the
// playback scales the recorded shapes and fonts linearly, and what it covers is painted, not
// left transparent, only where the recording drew.
#pragma once

#include "platform/gdi/drawing.h"
#include "platform/gdi/gdi.h"

#include <string>

struct HENHMETAFILE__;
using HENHMETAFILE = HENHMETAFILE__*;

// A recording context: lpRect is the picture's frame in 0.01 mm (null: the reference context's
// size), lpDesc the description ("title\0name\0\0"). Null for a file name or a bad reference.
HDC CreateEnhMetaFileW(HDC hdcRef, LPCWSTR lpFilename, const RECT* lpRect, LPCWSTR lpDesc);
// Ends the recording and deletes the context; the metafile, or null for a context not recording.
HENHMETAFILE CloseEnhMetaFile(HDC hdc);
// Draws the picture scaled into lpRect (logical units of hdc).
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE hmf, const RECT* lpRect);
BOOL DeleteEnhMetaFile(HENHMETAFILE hmf);
// The description with its null characters; the number of characters (with them), 0 when none.
UINT GetEnhMetaFileDescriptionW(HENHMETAFILE hemf, UINT cchBuffer, LPWSTR lpDescription);

namespace vyk::gdi {
// What the metafile recorded, in its own pixels; null for an unknown handle.
const Drawing* MetafileDrawing(HENHMETAFILE hmf);
// Its frame in 0.01 mm.
RECT MetafileFrame(HENHMETAFILE hmf);
// The description as stored (null characters included).
std::u16string MetafileDescription(HENHMETAFILE hmf);
} // namespace vyk::gdi
