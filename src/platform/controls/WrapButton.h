#pragma once
// A command button whose caption breaks between words when it is wider
// than the button, as the designed buttons' captions did ("Disconnect from
// Server" on two lines in a button two lines high).

#include <QPushButton>

namespace zol {

class WrapButton : public QPushButton {
    Q_OBJECT
public:
    explicit WrapButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zol
