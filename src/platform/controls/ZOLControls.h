#pragma once
// The family's captioned input controls as Qt widgets: ZOLTextBox,
// ZOLDropList, ZOLCombo and ZOLChkBox, with the members and events the
// windows use. Events are Qt signals; the windows connect their handlers
// under zol::Guarded. The controls' own reactions to Qt run under the guard
// too, so no exception leaves them into Qt.
//
// Shared rules:
// - List positions count from 1; 0 is "no item". A list member given a
//   position outside the list raises 381 "Invalid property array index";
//   a property set to a value it cannot take raises 380 "Invalid property
//   value".
// - Index is the control's place in a control array, -1 for a control that
//   is in none; events that carry an index pass it.
// - The caption width is in pixels (the family's design property), the
//   place of the control in twips (zol::PlaceTwips).

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace zol {

class ZOLControl : public QWidget {
    Q_OBJECT
public:
    explicit ZOLControl(QWidget* parent = nullptr);

    int Index() const { return m_index; }
    void SetIndex(int index) { m_index = index; }

    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool on) { setEnabled(on); }
    // The control's own setting, whether or not its window is showing.
    bool Visible() const { return !isHidden(); }
    void SetVisible(bool on) { setVisible(on); }
    QString ToolTipText() const { return toolTip(); }
    void SetToolTipText(const QString& text) { setToolTip(text); }

    // Gives the focus to the control's input part.
    virtual void SetFocus() = 0;

private:
    int m_index = -1;
};

// A caption on the left, m_captionWidth pixels wide, then the input part.
// The caption's "&" marks the key that, with Alt, moves to the input part.
class ZOLCaptionedControl : public ZOLControl {
    Q_OBJECT
public:
    explicit ZOLCaptionedControl(QWidget* parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString& caption);
    // Pixels; until one is set, the width the caption's text needs. 0 hides
    // the caption. Negative widths raise 380.
    int CaptionWidth() const;
    void SetCaptionWidth(int pixels);

protected:
    // The derived control hands over its input part once, in its constructor.
    void SetInput(QWidget* input);

private:
    QLabel* m_caption;
    int m_captionWidth = -1;  // -1: fitted to the caption
};

class ZOLTextBox : public ZOLCaptionedControl {
    Q_OBJECT
public:
    explicit ZOLTextBox(QWidget* parent = nullptr);
    ZOLTextBox(const QString& caption, int captionWidth, QWidget* parent = nullptr);

    QString Text() const;
    // Text beyond MaxLength is cut, as typing stops there.
    void SetText(const QString& text);
    // 0: no limit. Negative values raise 380.
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int characters);

    void SetFocus() override;

    // The edit part, for the windows' layout and key handling and for tests.
    QLineEdit* edit() const { return m_edit; }

signals:
    // Every key pressed in the field, before the field handles it; the key
    // always goes on to the field. KeyCode and Shift as zol::VbKeyCode and
    // zol::VbShiftState give them. A window that must see keys before its
    // fields (key preview) filters them application-wide: Qt runs those
    // filters before this control's filter on its edit.
    void KeyDown(int KeyCode, int Shift, int Index);
    // After every change of the text, by the user or by code.
    void TextChanged(int Index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit;
    int m_maxLength = 0;
};

// A list to choose from, without typing; every item carries an item code.
class ZOLDropList : public ZOLCaptionedControl {
    Q_OBJECT
public:
    explicit ZOLDropList(QWidget* parent = nullptr);
    ZOLDropList(const QString& caption, int captionWidth, QWidget* parent = nullptr);

    // Appends an item; choosing nothing.
    void AddItem(const QString& text, const QString& itemCode = {});
    void Clear();
    int ListCount() const;
    QString List(int index) const;
    // The code of the item at index, and of the chosen item ("" for none).
    QString ItemCode(int index) const;
    QString ItemCode() const;
    // The text of the chosen item; "" for none.
    QString Text() const;

    int SelectedIndex() const;
    // Choosing an item from code raises ItemSelected(index, false), also when
    // it was chosen already; 0 chooses nothing and raises nothing. Outside
    // 0 to ListCount: 380, and the choice stays.
    void SetSelectedIndex(int index);

    void SetFocus() override;
    QComboBox* box() const { return m_box; }

signals:
    // An item was chosen: by the user (UserGenerated true, also when the
    // user picks the item already chosen) or from code (false).
    void ItemSelected(int ItemIndex, bool UserGenerated);

private:
    QComboBox* m_box;
};

// A list with an edit part. Only the user's pick raises ItemSelected; items
// added or removed, and Text or ListIndex set from code, raise nothing.
// Typing changes Text, not ListIndex.
class ZOLCombo : public ZOLCaptionedControl {
    Q_OBJECT
public:
    explicit ZOLCombo(QWidget* parent = nullptr);
    ZOLCombo(const QString& caption, int captionWidth, QWidget* parent = nullptr);

    // position 1 is the top; 0 appends. Other positions outside 1 to
    // ListCount + 1 raise 5. Adding never chooses an item.
    void AddItem(const QString& text, int position = 0);
    // Removes every item and empties the edit part.
    void Clear();
    int ListCount() const;
    QString List(int index) const;

    int ListIndex() const;
    // 0 chooses nothing; outside 0 to ListCount: 380.
    void SetListIndex(int index);

    // Editable: the edit part's text. Not editable: the chosen item's text;
    // setting it chooses the first item of exactly that text, or none.
    QString Text() const;
    void SetText(const QString& text);

    bool Editable() const;
    void SetEditable(bool on);
    // Longest text the edit part takes; 0: no limit.
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int characters);

    void SetFocus() override;
    QComboBox* box() const { return m_box; }

signals:
    // The user picked an item (UserGenerated is always true).
    void ItemSelected(int ItemIndex, bool UserGenerated);

private:
    void applyMaxLength();
    QComboBox* m_box;
    int m_maxLength = 0;
};

class ZOLChkBox : public ZOLControl {
    Q_OBJECT
public:
    explicit ZOLChkBox(QWidget* parent = nullptr);
    explicit ZOLChkBox(const QString& caption, QWidget* parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString& caption);
    // 0 not ticked, 1 ticked, 2 greyed; anything else raises 380.
    int Value() const;
    void SetValue(int value);

    void SetFocus() override;
    QCheckBox* box() const { return m_box; }

signals:
    // After every change of Value, by the user or by code.
    void Click();

private:
    QCheckBox* m_box;
};

}  // namespace zol
