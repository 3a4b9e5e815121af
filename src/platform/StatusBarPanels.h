#pragma once
// What the shell's message routines and the wait loop touch of a status
// bar: the Text and the Tag of a panel by position, counted from 1. The
// status-bar control implements it; a position that does not exist raises
// 35600 (vb::AppError), as the original control did.

#include <QString>
#include <QVariant>

namespace zol {

inline constexpr long ErrPanelIndexOutOfBounds = 35600;

class StatusBarPanels {
public:
    virtual ~StatusBarPanels() = default;
    virtual QString PanelText(int index) const = 0;
    virtual void SetPanelText(int index, const QString& text) = 0;
    // A free value that the bar does not display.
    virtual QVariant PanelTag(int index) const = 0;
    virtual void SetPanelTag(int index, const QVariant& tag) = 0;
};

}  // namespace zol
