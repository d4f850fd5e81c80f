#include "convert/AudioMeasure.h"

#include <QFile>

std::optional<double> DecodedLengthSeconds(const QString& path) {
    return AudioCodec::DecodedLengthSeconds(QFile::encodeName(path).toStdString());
}

std::optional<SampleDepth> SampleDepthOf(const QString& path) {
    return AudioCodec::SampleDepthOf(QFile::encodeName(path).toStdString());
}
