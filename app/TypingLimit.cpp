#include "app/TypingLimit.h"

#include <QLineEdit>

#include <algorithm>

namespace talvorn {
namespace {
constexpr int kNoLengthLimit = 32767; // QLineEdit's own default maxLength
}

TypingLimit::TypingLimit(int limit, QLineEdit *edit)
    : QValidator(edit), limit_(limit), allowed_(std::max(limit, int(edit->text().size()))) {
    // Every accepted change moves the allowance: shortening a long text lowers it.
    connect(edit, &QLineEdit::textChanged, this,
            [this](const QString &text) { allowed_ = std::max(limit_, int(text.size())); });
}

TypingLimit *TypingLimit::install(QLineEdit *edit) {
    auto *typingLimit = new TypingLimit(edit->maxLength(), edit);
    edit->setMaxLength(kNoLengthLimit);
    edit->setValidator(typingLimit);
    return typingLimit;
}

void TypingLimit::showWhole(QLineEdit *edit, const QString &text) {
    // Allowed before it is set: an edit whose text failed its validator would let the
    // next keystroke through unchecked.
    if (auto *typingLimit = edit->findChild<TypingLimit *>(QString(), Qt::FindDirectChildrenOnly))
        typingLimit->allowed_ = std::max(typingLimit->limit_, int(text.size()));
    edit->setText(text);
}

QValidator::State TypingLimit::validate(QString &input, int &) const {
    return input.size() <= allowed_ ? Acceptable : Invalid;
}

} // namespace talvorn
