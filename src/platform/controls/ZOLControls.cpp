/*
 * Each control wraps one Qt input widget and turns its 0-based rows into the family's 1-based
 * positions. Errors use the family's numbers through vb::Raise. ZOLCaptionedControl lays out the
 * caption label and the input part in one row. Each derived control builds its input, hands it
 * over with SetInput, and reemits the widget's Qt signals as its own events inside Guarded.
 */
#include "platform/controls/ZOLControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "runtime/AppError.h"
#include "platform/os/EntryGuard.h"
#include "platform/controls/Keys.h"

namespace zol {

namespace {

// Raised for list positions outside the list.
constexpr long ErrInvalidArrayIndex = 381;

// QLineEdit's own limit when none is set.
constexpr int NoLimit = 32767;

// Item positions run from 1 to count. With 3 items, both 0 and 4 raise 381.
void checkItem(const QComboBox* box, int index)
{
    if (index < 1 || index > box->count())
        vb::Raise(ErrInvalidArrayIndex);
}

// Unlike checkItem, 0 is allowed here and means "no choice". With 3 items, 0 to 3 pass and 4
// raises 380.
void checkChoice(const QComboBox* box, int index)
{
    if (index < 0 || index > box->count())
        vb::Raise(vb::ErrInvalidPropertyValue);
}

// A combo box chooses its first item by itself when one is added to an empty
// list; the family's lists choose only when told to, and keep typed text.
void insertWithoutChoosing(QComboBox* box, int row, const QString& text, const QVariant& data = {})
{
    // Remembers, before inserting, whether nothing was chosen and what was typed. Suppose an
    // editable list is empty and the user has typed "ab". Adding "x" makes Qt choose row 0 and
    // show "x". The code puts the choice back to none and the edit text back to "ab".
    const bool none = box->currentIndex() < 0;
    const QString typed = box->currentText();
    box->insertItem(row, text, data);
    if (!none || box->currentIndex() < 0)
        return;
    box->setCurrentIndex(-1);
    if (box->isEditable())
        box->setEditText(typed);
}

QComboBox* makeBox(bool editable)
{
    auto* box = new QComboBox;
    box->setEditable(editable);
    // Typed text never becomes an item.
    box->setInsertPolicy(QComboBox::NoInsert);
    // The box may shrink to one character. The stretch set in SetInput gives it the room the
    // caption leaves.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(1);
    return box;
}

}  // namespace

// ---- ZOLControl ----------------------------------------------------------------

ZOLControl::ZOLControl(QWidget* parent) : QWidget(parent) {}

// ---- ZOLCaptionedControl -------------------------------------------------------

ZOLCaptionedControl::ZOLCaptionedControl(QWidget* parent)
    : ZOLControl(parent), m_caption(new QLabel(this))
{
    // The caption is the row's first item, so the input added later by SetInput is item 1.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Plain text, whose "&" still marks the key of its buddy, the input part.
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_caption);
}

QString ZOLCaptionedControl::Caption() const
{
    return m_caption->text();
}

void ZOLCaptionedControl::SetCaption(const QString& caption)
{
    m_caption->setText(caption);
}

int ZOLCaptionedControl::CaptionWidth() const
{
    // -1 means no width has been set, so the label's preferred width is reported.
    return m_captionWidth >= 0 ? m_captionWidth : m_caption->sizeHint().width();
}

void ZOLCaptionedControl::SetCaptionWidth(int pixels)
{
    if (pixels < 0)
        vb::Raise(vb::ErrInvalidPropertyValue);
    m_captionWidth = pixels;
    m_caption->setFixedWidth(pixels);
    // A width of 0 hides the label, and the input part then takes the whole row.
    m_caption->setVisible(pixels > 0);
}

void ZOLCaptionedControl::SetInput(QWidget* input)
{
    // The input joins the row after the caption. Stretch 1 gives it all the spare width while the
    // caption keeps its fixed width. As the caption's buddy, the input receives Alt+key. As the
    // focus proxy, it takes the focus when the control is focused.
    layout()->addWidget(input);
    static_cast<QHBoxLayout*>(layout())->setStretch(1, 1);
    m_caption->setBuddy(input);
    setFocusProxy(input);
}

// ---- ZOLTextBox ----------------------------------------------------------------

ZOLTextBox::ZOLTextBox(QWidget* parent) : ZOLCaptionedControl(parent), m_edit(new QLineEdit)
{
    SetInput(m_edit);
    // The filter sees key presses before the edit handles them; see eventFilter.
    m_edit->installEventFilter(this);
    // QLineEdit::textChanged fires for setText as well as for typing, so code that sets Text also
    // raises TextChanged.
    connect(m_edit, &QLineEdit::textChanged, this, [this] { Guarded([this] { emit TextChanged(Index()); }); });
}

ZOLTextBox::ZOLTextBox(const QString& caption, int captionWidth, QWidget* parent) : ZOLTextBox(parent)
{
    SetCaption(caption);
    SetCaptionWidth(captionWidth);
}

QString ZOLTextBox::Text() const
{
    return m_edit->text();
}

void ZOLTextBox::SetText(const QString& text)
{
    m_edit->setText(text);
}

void ZOLTextBox::SetMaxLength(int characters)
{
    if (characters < 0)
        vb::Raise(vb::ErrInvalidPropertyValue);
    m_maxLength = characters;
    // 0 maps to 32767, the limit QLineEdit has when none is set.
    m_edit->setMaxLength(characters == 0 ? NoLimit : characters);
}

void ZOLTextBox::SetFocus()
{
    m_edit->setFocus(Qt::OtherFocusReason);
}

bool ZOLTextBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // KeyCode and Shift are converted to the family's values. The event is not consumed,
        // because returning false below passes the key on.
        Guarded([&] { emit KeyDown(VbKeyCode(*key), VbShiftState(key->modifiers()), Index()); });
    }
    return false;  // the key always reaches the field
}

// ---- ZOLDropList ---------------------------------------------------------------

ZOLDropList::ZOLDropList(QWidget* parent) : ZOLCaptionedControl(parent), m_box(makeBox(false))
{
    SetInput(m_box);
    // QComboBox::activated fires only on a user's pick, including a pick of the item already
    // chosen. The row becomes a 1-based position.
    connect(m_box, &QComboBox::activated, this,
            [this](int row) { Guarded([&] { emit ItemSelected(row + 1, true); }); });
}

ZOLDropList::ZOLDropList(const QString& caption, int captionWidth, QWidget* parent) : ZOLDropList(parent)
{
    SetCaption(caption);
    SetCaptionWidth(captionWidth);
}

void ZOLDropList::AddItem(const QString& text, const QString& itemCode)
{
    // The item code rides on the item's data and is read back as a string by ItemCode.
    insertWithoutChoosing(m_box, m_box->count(), text, itemCode);
}

void ZOLDropList::Clear()
{
    m_box->clear();
}

int ZOLDropList::ListCount() const
{
    return m_box->count();
}

QString ZOLDropList::List(int index) const
{
    checkItem(m_box, index);
    return m_box->itemText(index - 1);
}

QString ZOLDropList::ItemCode(int index) const
{
    checkItem(m_box, index);
    return m_box->itemData(index - 1).toString();
}

QString ZOLDropList::ItemCode() const
{
    const int i = SelectedIndex();
    // With no choice, the result is an empty code; calling ItemCode(0) would raise 381 instead.
    return i == 0 ? QString() : ItemCode(i);
}

QString ZOLDropList::Text() const
{
    // Nothing is chosen after Clear or SetSelectedIndex(0), and also after adds that
    // insertWithoutChoosing kept from choosing.
    return m_box->currentIndex() < 0 ? QString() : m_box->currentText();
}

int ZOLDropList::SelectedIndex() const
{
    return m_box->currentIndex() + 1;
}

void ZOLDropList::SetSelectedIndex(int index)
{
    checkChoice(m_box, index);
    // Index 0 becomes row -1, which clears the choice.
    m_box->setCurrentIndex(index - 1);
    // ItemSelected is emitted here directly rather than from a Qt signal, so it comes even when
    // the index was already chosen.
    if (index > 0)
        emit ItemSelected(index, false);
}

void ZOLDropList::SetFocus()
{
    m_box->setFocus(Qt::OtherFocusReason);
}

// ---- ZOLCombo ------------------------------------------------------------------

ZOLCombo::ZOLCombo(QWidget* parent) : ZOLCaptionedControl(parent), m_box(makeBox(true))
{
    SetInput(m_box);
    connect(m_box, &QComboBox::activated, this,
            [this](int row) { Guarded([&] { emit ItemSelected(row + 1, true); }); });
}

ZOLCombo::ZOLCombo(const QString& caption, int captionWidth, QWidget* parent) : ZOLCombo(parent)
{
    SetCaption(caption);
    SetCaptionWidth(captionWidth);
}

void ZOLCombo::AddItem(const QString& text, int position)
{
    // Position 0 appends. Positions 1 to count+1 become row position-1. With 2 items, position 3
    // gives row 2, the end, and position 4 raises.
    if (position < 0 || position > m_box->count() + 1)
        vb::Raise(vb::ErrInvalidCall);
    insertWithoutChoosing(m_box, position == 0 ? m_box->count() : position - 1, text);
}

void ZOLCombo::Clear()
{
    m_box->clear();
    // clear() removes the items; clearEditText also empties any typed text, so the edit part ends
    // up empty.
    m_box->clearEditText();
}

int ZOLCombo::ListCount() const
{
    return m_box->count();
}

QString ZOLCombo::List(int index) const
{
    checkItem(m_box, index);
    return m_box->itemText(index - 1);
}

int ZOLCombo::ListIndex() const
{
    return m_box->currentIndex() + 1;
}

void ZOLCombo::SetListIndex(int index)
{
    checkChoice(m_box, index);
    m_box->setCurrentIndex(index - 1);
}

QString ZOLCombo::Text() const
{
    // An editable box reports its edit text even when no item is chosen. A non-editable box with
    // no choice reports "".
    if (!m_box->isEditable() && m_box->currentIndex() < 0)
        return {};
    return m_box->currentText();
}

void ZOLCombo::SetText(const QString& text)
{
    if (m_box->isEditable())
        m_box->setEditText(text);
    else
        m_box->setCurrentIndex(m_box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

bool ZOLCombo::Editable() const
{
    return m_box->isEditable();
}

void ZOLCombo::SetEditable(bool on)
{
    if (on == m_box->isEditable())
        return;
    // Turning editing on gives the box a new edit part. The no-insert policy and the stored
    // MaxLength are applied to it here. When editing is off, m_maxLength is kept until the next
    // time it is turned on.
    m_box->setEditable(on);
    if (on) {
        m_box->setInsertPolicy(QComboBox::NoInsert);
        applyMaxLength();
    }
}

void ZOLCombo::SetMaxLength(int characters)
{
    if (characters < 0)
        vb::Raise(vb::ErrInvalidPropertyValue);
    m_maxLength = characters;
    applyMaxLength();
}

void ZOLCombo::applyMaxLength()
{
    // A non-editable box has no edit part. The limit is then only stored, in SetMaxLength.
    if (QLineEdit* e = m_box->lineEdit())
        e->setMaxLength(m_maxLength == 0 ? NoLimit : m_maxLength);
}

void ZOLCombo::SetFocus()
{
    m_box->setFocus(Qt::OtherFocusReason);
}

// ---- ZOLChkBox -----------------------------------------------------------------

ZOLChkBox::ZOLChkBox(QWidget* parent) : ZOLControl(parent), m_box(new QCheckBox(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_box);
    setFocusProxy(m_box);
    // stateChanged fires on every change, whether by click or by SetValue. Leaving the greyed
    // state turns tri-state off, so the user's clicks then only tick and untick. Setting the value
    // it already has changes no state and raises no Click.
    connect(m_box, &QCheckBox::stateChanged, this, [this](int state) {
        if (state != Qt::PartiallyChecked)
            m_box->setTristate(false);
        Guarded([this] { emit Click(); });
    });
}

ZOLChkBox::ZOLChkBox(const QString& caption, QWidget* parent) : ZOLChkBox(parent)
{
    SetCaption(caption);
}

QString ZOLChkBox::Caption() const
{
    return m_box->text();
}

void ZOLChkBox::SetCaption(const QString& caption)
{
    m_box->setText(caption);
}

int ZOLChkBox::Value() const
{
    // Maps Qt's three states to the family's values: Checked is 1, PartiallyChecked is 2,
    // Unchecked is 0.
    switch (m_box->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

void ZOLChkBox::SetValue(int value)
{
    if (value < 0 || value > 2)
        vb::Raise(vb::ErrInvalidPropertyValue);
    // Greyed is for code to show; the user's clicks only tick and untick.
    if (value == 2)
        m_box->setTristate(true);
    m_box->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

void ZOLChkBox::SetFocus()
{
    m_box->setFocus(Qt::OtherFocusReason);
}

}  // namespace zol
