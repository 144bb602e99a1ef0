#pragma once

#include <QValidator>

class QLineEdit;

namespace talvorn {

// An edit's character limit that applies to typing only. A text put in by the program
// (a record read from a file or the module) is shown whole, however long; the user may
// then shorten it or edit it in place, but no edit makes the text longer than both the
// limit and the text before the edit. QLineEdit::maxLength cannot do this: setText cuts
// a longer text to it.
class TypingLimit final : public QValidator {
    Q_OBJECT
  public:
    // Takes the limit from the edit's maxLength and lifts that, so texts set by the
    // program are not cut. The validator belongs to the edit.
    static TypingLimit *install(QLineEdit *edit);

    // Sets a text from the program, whole.
    static void showWhole(QLineEdit *edit, const QString &text);

    int limit() const { return limit_; }
    State validate(QString &input, int &pos) const override;

  private:
    TypingLimit(int limit, QLineEdit *edit);

    int limit_;
    int allowed_; // the longest text an edit may leave: the limit, or the text before
};

} // namespace talvorn
