// Card files on disk: reading a card image, saving one so that the old file
// is never lost nor replaced where its user may not write it, and the raw
// copy of the last card read.
#pragma once
#include <model/CardImage.hpp>

#include <functional>
#include <string>

namespace card
{

// The first 2048 bytes of the regular file `name`. False when it cannot be
// opened, is not a regular file (a FIFO or device is never opened) or is
// shorter.
bool readCardFile(const std::string& name, CardImage& image);

// Saves the image that `makeImage` gives as the first 2048 bytes of `name`;
// the bytes of an old file beyond them stay. `makeImage` runs once, and only
// when the file may be written. Symbolic links, of the file and of the
// folders on the way, are followed one at a time, up to 40, and stay; a link
// in a sticky folder that everyone may write (as /tmp is) is followed only
// when it belongs to the saving user (the file system user id) or to the
// folder's owner, else the save is refused. A missing file is created
// wherever the links led, a dangling link's target too, when the folder for
// it exists; a loop is refused.
// - Only a regular file is opened: a FIFO or device is refused unopened.
// - A file that exists but may not be both read and written is refused, and
//   so is every save under a file size limit below the image: nothing
//   changes. In a sticky folder that others may write (everyone, or its
//   group) a file that is neither the user's nor the folder owner's is
//   refused too.
// - A missing file is created for its owner only; without /proc nothing is
//   created (see kt_posix::openRegularAt).
// - An existing file is replaced by a complete new one (a temporary file in
//   the same folder, renamed over it) when the new one keeps its owner,
//   group, mode bits and extended attributes and the file has one link;
//   otherwise it is written in place, with room for the image made first.
// False when the save failed: a failed replacement leaves the old file as it
// was and no temporary file behind; a failed write in place leaves the old
// file's bytes and size.
bool saveCardFile(const std::string& name, const std::function<CardImage()>& makeImage);

// Writes the image over the start of `name` (created for its owner only),
// never through a symbolic link and never into anything but a regular file
// (a FIFO or device is not opened); another user's file in a shared sticky
// folder is refused as a save refuses it.
bool writeRawCopy(const std::string& name, const CardImage& image);

} // namespace card
