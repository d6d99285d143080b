// std::allocator, except that elements made without a value (resize(n)) are left
// uninitialised: sizing a large array for data about to be written costs no pass over it.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

template <typename T>
class hx6620fp_uninitAllocator : public std::allocator<T>
{
public:
    template <typename U>
    struct rebind {
        using other = hx6620fp_uninitAllocator<U>;
    };
    hx6620fp_uninitAllocator() noexcept = default;
    template <typename U>
    hx6620fp_uninitAllocator(const hx6620fp_uninitAllocator<U> &) noexcept
    {
    }
    template <typename U>
    void construct(U *p) noexcept(std::is_nothrow_default_constructible<U>::value)
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};
