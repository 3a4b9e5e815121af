#pragma once
// The window registry: every window of the program is a FormBase, loaded on
// first touch, kept in the list of loaded windows in load order, and unloaded
// through Form_QueryUnload and Form_Unload as the original's forms were.
//
// Lifetime: a loaded window belongs to the registry. Unloading hides it,
// takes it off the list and deletes it later (deleteLater), so a reference
// held by code that is still running on the stack stays valid until control
// returns to the event loop; a later Forms::Get<T>() loads a fresh window.
// Windows must therefore be created with new.

#include <QObject>
#include <initializer_list>
#include <utility>
#include <QList>
#include <QString>
#include <QStringList>
#include <QMargins>
#include <QPoint>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include "runtime/ProgramState.h"

namespace zol {

// Why a window is being unloaded, by the original values.
enum UnloadMode : int {
    vbFormControlMenu = 0,  // the user closed the window (close box, window menu)
    vbFormCode = 1,         // the program unloaded it
    vbAppWindows = 2,       // the desktop session ends
    vbAppTaskManager = 3,   // the task manager or a termination signal
};

// Geometry of the original is in twips; the screen has 15 twips a pixel
// (1440 twips = 1 inch = 96 pixels).
inline constexpr int TwipsPerPixel = 15;
int TwipsToPixels(int twips);
int PixelsToTwips(int pixels);

// Places a control built in code, geometry in twips relative to its parent.
void PlaceTwips(QWidget* w, int left, int top, int width, int height);

// Gives each control its original name as its objectName, so tests and tools
// find it by name: NameControls({ZOL_NAMED(Command1), ZOL_NAMED(Label1)}).
// The elements of a control array are named "name(index)".
#define ZOL_NAMED(control) std::pair<QObject*, const char*>(control, #control)
void NameControls(std::initializer_list<std::pair<QObject*, const char*>> controls);
template <class Array>
void NameControlArray(const char* name, const Array& controls)
{
    int i = 0;
    for (QObject* c : controls)
        c->setObjectName(QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i++));
}

class Forms;

class FormBase : public QWidget {
    Q_OBJECT
public:
    // name: the window's name in the program ("frmMain", "frmStatus", ...).
    explicit FormBase(const QString& name, QWidget* parent = nullptr);
    ~FormBase() override;

    const QString& Name() const { return m_name; }
    // A stable handle, given at load from a process-wide counter and never
    // given again; 0 before the window has been loaded.
    std::int32_t hWnd() const { return m_hWnd; }
    // From the start of its load step until its unload has completed.
    bool IsLoaded() const;

    // Loads the window first when it is not loaded. Error 364 "Object was
    // unloaded" when the window has been unloaded (it is being deleted).
    void Show();
    void Hide();
    bool Visible() const;
    bool Enabled() const;
    void SetEnabled(bool enabled);
    QString Caption() const;
    void SetCaption(const QString& caption);

    // Window position (outer, on the screen) and inner size, in twips. The
    // position is the frame's: under a window manager the title bar stands
    // at Left/Top, whether the window is placed before it is shown, while it
    // is shown or while it is hidden again. A place where the frame would
    // stand partly outside the screen's available area is moved in until it
    // fits; Left/Top read the place set, and a later show, place or size is
    // fitted again from it.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int twips);
    void SetTop(int twips);
    void SetWidth(int twips);
    void SetHeight(int twips);
    // The original's Move: what is not given stays.
    void Move(int left, std::optional<int> top = {}, std::optional<int> width = {},
              std::optional<int> height = {});

    // The outer size in pixels, frame included, from the frame margins the
    // window system reports now (the inner size until the window is framed).
    QSize OuterSize() const;

protected:
    // The window's own steps. Form_Load runs once per load, before the
    // window is shown. Setting Cancel non-zero in Form_QueryUnload or
    // Form_Unload keeps the window loaded.
    virtual void Form_Load() {}
    virtual void Form_QueryUnload(int& /*Cancel*/, int /*UnloadMode*/) {}
    virtual void Form_Unload(int& /*Cancel*/) {}
    // Runs when the loaded window's size changes, including its first show,
    // and again once the window manager has framed the shown window, so a
    // rule on the outer size sees the frame.
    virtual void Form_Resize() {}

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void resizeTo(int w, int h);

    friend class Forms;
    enum class State { NotLoaded, Loading, Loaded, Unloading, Unloaded };

    QPoint outerPos() const;
    QPoint framePosNow() const;
    // Where the frame stands: m_outer, moved in as far as the whole frame
    // needs to lie on the screen's available area.
    QPoint framePlace() const;
    void setOuterPos(QPoint pixels);
    QMargins frameMarginsNow() const;
    void placeFrame();
    void startPlacing();
    void awaitUnmapped();
    void resizeForFrame();

    QString m_name;
    // Where the frame belongs, in pixels, once a position has been set or the
    // user has moved the shown window; it stands there when it fits.
    std::optional<QPoint> m_outer;
    // Ticks left in which a shown window is brought to m_outer and its
    // Form_Resize run again once the window manager has framed it; 0 when no
    // placing is under way.
    int m_placingTicks = 0;
    int m_placedTicks = 0;  // ticks in a row the framed window stood at m_outer
    QMargins m_resizedWith;  // the frame margins the last Form_Resize saw
    QTimer* m_placing = nullptr;
    std::int32_t m_hWnd = 0;
    State m_state = State::NotLoaded;
};

class Forms {
public:
    // The loaded windows in load order.
    static int Count();
    // 0-based; error 9 "Subscript out of range" outside the list.
    static FormBase& Item(int index);
    static QList<FormBase*> All();
    // The names of the loaded windows in load order (for tests and reports).
    static QStringList LoadedNames();
    // The loaded window the person was last working in (the one last
    // active), or nullptr.
    static FormBase* LastActive();

    // The one window of class T, loaded on first touch: created, put on the
    // list and its Form_Load run (loaded, not shown). A window that unloads
    // itself in its own Form_Load is still returned; it is no longer loaded
    // and is deleted later, and the next Get loads a fresh one. Errors of
    // Form_Load reach the caller; the window then stays loaded.
    template <class T>
    static T& Get()
    {
        T& t = Instance<T>();
        Load(t);
        return t;
    }
    // The one window object of class T, created on first touch but not
    // loaded: a public procedure of a window runs without loading it, and
    // the window loads when it is first shown or touched through Get.
    template <class T>
    static T& Instance()
    {
        static_assert(std::is_base_of_v<FormBase, T>, "Forms hold FormBase windows");
        if (FormBase* f = instanceOf(typeid(T)))
            return static_cast<T&>(*f);
        T* t = new T();
        adopt(typeid(T), t);
        return *t;
    }
    // The window of class T when it is loaded, else nullptr. Never loads.
    template <class T>
    static T* IfLoaded()
    {
        FormBase* f = instanceOf(typeid(T));
        return f && f->IsLoaded() ? static_cast<T*>(f) : nullptr;
    }

    // Loads a window made with new (the registry takes it over). Nothing
    // happens when it is loaded already; error 364 when it was unloaded.
    static void Load(FormBase& form);
    // Runs Form_QueryUnload(Cancel, mode) and, unless cancelled,
    // Form_Unload(Cancel); unless cancelled then, hides the window, takes it
    // off the list and deletes it later. False when cancelled. A window not
    // loaded, or already being unloaded, is left alone (true). Errors of the
    // window's steps reach the caller and leave it loaded.
    static bool Unload(FormBase& form, int mode = vbFormCode);
    // Unloads every loaded window in load order, each once; windows loaded
    // meanwhile are unloaded too. May be entered again from a window's unload
    // step: windows already being unloaded are left to their own call. An
    // error of one window does not stop the others; the first is raised at
    // the end. hideFirst hides each window before its unload steps run.
    static void UnloadAll(int mode = vbFormCode, bool hideFirst = false);
    // Tests: deletes every window the registry knows, unloaded or not, and
    // starts the registry afresh, as in a new process.
    static void ResetForTests();

private:
    friend class FormBase;
    static FormBase* instanceOf(const std::type_index& type);
    static void adopt(const std::type_index& type, FormBase* form);
    static void forget(FormBase* form);
};

inline const ProgramState::Registrar formsReset{ProgramState::Stage::Windows, &Forms::ResetForTests};

}  // namespace zol
