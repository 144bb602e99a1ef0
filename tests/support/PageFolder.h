#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace talvorn::test {

// A source folder holding one page: a folder with none is refused before it is packed.
class PageFolder : public QTemporaryDir {
  public:
    PageFolder() {
        QFile page(filePath(QStringLiteral("index.htm")));
        if (!page.open(QIODevice::WriteOnly) || page.write("<p>TALVORN</p>\n") < 0)
            throw std::runtime_error("cannot write a page");
    }
};

} // namespace talvorn::test
