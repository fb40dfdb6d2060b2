// What the ANSI colour tests share: the panel's buttons by index, the
// colour an icon shows, and a binary value read back from an INI file.
#pragma once

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QToolButton>

#include <sstream>
#include <string>
#include <vector>

#include "widgets/widget_test_support.h"

namespace twtest {

inline QToolButton* AnsiButton(QWidget& page, int index)
{
    QString name = index < 8 ? QString("pbtnNormal_%1").arg(index + 1) : QString("pbtnBold_%1").arg(index - 7);
    auto* button = page.findChild<QToolButton*>(name);
    EXPECT_TRUE(button) << name.toStdString();
    return button;
}

// The icon's colour as 0x00BBGGRR, from its centre pixel.
inline uint32_t IconColorRef(QToolButton* button)
{
    QImage image = button->icon().pixmap(24, 24).toImage();
    QRgb rgb = image.pixel(12, 12);
    return uint32_t(qRed(rgb)) | uint32_t(qGreen(rgb)) << 8 | uint32_t(qBlue(rgb)) << 16;
}

// Answers the next colour choosers with the colours (0x00BBGGRR).
class ChooseColors {
public:
    explicit ChooseColors(std::vector<uint32_t> colors)
        : colors_(std::move(colors)), watch_([this](QDialog* modal) {
              auto* chooser = qobject_cast<QColorDialog*>(modal);
              if (!chooser || next_ >= colors_.size()) {
                  ADD_FAILURE() << "an unexpected window";
                  modal->reject();
                  return;
              }
              uint32_t c = colors_[next_++];
              chooser->setCurrentColor(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
              chooser->accept();
          })
    {
    }
    size_t answered() const { return next_; }

private:
    std::vector<uint32_t> colors_;
    size_t next_ = 0;
    ModalWatch watch_;
};

// The header line of the value (`B:"name"=0000nnnn`) and the bytes of the
// lines below it; empty header when the file has no such value.
struct StoredBinary {
    std::string header;
    std::vector<uint8_t> bytes;
};
inline StoredBinary ReadBinary(const std::string& ini, const std::string& name)
{
    StoredBinary value;
    std::istringstream in(ini);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (inside) {
            if (line.empty() || line[0] != ' ')
                break;
            std::istringstream bytes(line);
            unsigned byte = 0;
            while (bytes >> std::hex >> byte)
                value.bytes.push_back(uint8_t(byte));
        } else if (line.rfind("B:\"" + name + "\"=", 0) == 0) {
            value.header = line;
            inside = true;
        }
    }
    return value;
}

}  // namespace twtest
