#include <gtest/gtest.h>

#include "runtime/Seam.h"

namespace {

struct Greeter {
    virtual ~Greeter() = default;
    virtual int Id() const { return 0; }
};
struct Other : Greeter {
    explicit Other(int id) : id(id) {}
    int Id() const override { return id; }
    int id;
};

// Each kind of seam: the default until something is installed, the installed
// piece inside a ReplacedSeam's scope, and the earlier piece back after it,
// including when scopes nest.
TEST(Seam, AReplacementLastsForItsScopeAndNestedScopesUnwindInOrder)
{
    zol::Seam<Greeter> owned;
    EXPECT_EQ(owned.get().Id(), 0);
    {
        zol::ReplacedSeam outer(owned, std::make_unique<Other>(1));
        EXPECT_EQ(owned.get().Id(), 1);
        {
            zol::ReplacedSeam inner(owned, std::make_unique<Other>(2));
            EXPECT_EQ(owned.get().Id(), 2);
        }
        EXPECT_EQ(owned.get().Id(), 1);
    }
    EXPECT_EQ(owned.get().Id(), 0);
    owned.set(std::make_unique<Other>(3));
    owned.set(nullptr);
    EXPECT_EQ(owned.get().Id(), 0) << "nullptr restores the default";

    zol::Seam<std::function<int()>> routine;
    EXPECT_FALSE(routine.get());
    {
        zol::ReplacedSeam scoped(routine, [] { return 7; });
        EXPECT_EQ(routine.get()(), 7);
    }
    EXPECT_FALSE(routine.get());

    Other object(5);
    zol::Seam<Greeter*> pointer;
    EXPECT_EQ(pointer.get(), nullptr);
    {
        zol::ReplacedSeam scoped(pointer, &object);
        EXPECT_EQ(pointer.get(), &object);
    }
    EXPECT_EQ(pointer.get(), nullptr);
}

}  // namespace
