#pragma once

#include <QByteArray>

class QImage;

// A single-frame GIF89a of the image (Qt reads GIF but does not write it). Images with more
// than 256 colours are reduced to a palette; pixels with alpha below one half become transparent.
QByteArray writeGif(const QImage& image);
