#pragma once
// A seam: one piece of the program that can be replaced as a whole. It is
// declared, as an object, where the layer that calls it lives; the piece is
// installed by a higher layer (the program's assembly) or by a test.
//
// Three kinds of piece, one form:
//  - Seam<Interface, Default>: an object the seam owns. Without one
//    installed, a Default is made on first use.
//  - Seam<std::function<R(Args...)>>: a routine. Without one installed the
//    routine is empty and the caller applies its stated fallback.
//  - Seam<T*>: an object owned elsewhere, installed while it lives; null
//    means "none".
// set() installs; set(nullptr) (or an empty routine) restores the default.
// Tests install for a scope with ReplacedSeam, which puts the piece that was
// there back when it ends.

#include <functional>
#include <memory>
#include <utility>

namespace zol {

template <class Interface, class Default = Interface>
class Seam {
public:
    using Piece = std::unique_ptr<Interface>;

    Interface& get()
    {
        if (!m_piece)
            m_piece = std::make_unique<Default>();
        return *m_piece;
    }
    void set(Piece replacement) { m_piece = std::move(replacement); }
    Piece exchange(Piece replacement) { return std::exchange(m_piece, std::move(replacement)); }

private:
    Piece m_piece;
};

template <class R, class... Args>
class Seam<std::function<R(Args...)>> {
public:
    using Piece = std::function<R(Args...)>;

    // The installed routine; empty when none is.
    const Piece& get() const { return m_piece; }
    void set(Piece routine) { m_piece = std::move(routine); }
    Piece exchange(Piece routine) { return std::exchange(m_piece, std::move(routine)); }

private:
    Piece m_piece;
};

template <class T>
class Seam<T*> {
public:
    using Piece = T*;

    T* get() const { return m_piece; }
    void set(T* object) { m_piece = object; }
    T* exchange(T* object) { return std::exchange(m_piece, object); }

private:
    T* m_piece = nullptr;
};

// Installs a piece for the life of this object, then restores the one that
// was installed before.
template <class S>
class ReplacedSeam {
public:
    ReplacedSeam(S& seam, typename S::Piece piece) : m_seam(seam), m_saved(seam.exchange(std::move(piece))) {}
    ~ReplacedSeam() { m_seam.exchange(std::move(m_saved)); }
    ReplacedSeam(const ReplacedSeam&) = delete;
    ReplacedSeam& operator=(const ReplacedSeam&) = delete;

private:
    S& m_seam;
    typename S::Piece m_saved;
};

}  // namespace zol
