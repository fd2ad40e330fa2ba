// Fallible operations return Result<T>: a value or an Error carrying a chain of causes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace trelluna {

class Error {
public:
    Error() = default;
    explicit Error(std::string message) { chain_.push_back(std::move(message)); }

    // Wraps this error in an outer context: the new text becomes the outermost message.
    Error context(std::string outer) const& {
        Error e;
        e.chain_.reserve(chain_.size() + 1);
        // The outer text goes first and the old chain follows, leaving this Error unchanged:
        // Error("No such file").context("i/o error") has the chain ["i/o error", "No such file"],
        // so full_chain() gives "i/o error: No such file".
        e.chain_.push_back(std::move(outer));
        e.chain_.insert(e.chain_.end(), chain_.begin(), chain_.end());
        return e;
    }

    const std::string& message() const {
        // A static empty string lets message() return a reference even when the chain is empty, as
        // it is for a default-constructed Error.
        static const std::string empty;
        return chain_.empty() ? empty : chain_.front();
    }
    // The whole chain, outermost first, joined with ": ".
    std::string full_chain() const {
        std::string out;
        for (size_t i = 0; i < chain_.size(); ++i) {
            if (i) out += ": ";
            out += chain_[i];
        }
        return out;
    }
    const std::vector<std::string>& chain() const { return chain_; }

private:
    std::vector<std::string> chain_;
};

template <typename T>
class [[nodiscard]] Result {
public:
    // Both constructors are implicit, so a function returning Result<T> can return a T or an Error
    // directly, as TRY_STATUS does with the moved error.
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // std::get throws std::bad_variant_access when index 1 holds an Error, so check ok() before
    // taking the value.
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // Index 1 holds the Error; call only when ok() is false.
    const Error& error() const& { return std::get<1>(v_); }
    Error&& error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, Error> v_;
};

struct Unit {};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : e_(std::move(error)) {}
    // An empty optional means success, so a default-constructed Status is ok and only the Error
    // constructor makes a failure.
    bool ok() const { return !e_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Dereferences the optional; call only when ok() is false.
    const Error& error() const& { return *e_; }
    Error&& error() && { return std::move(*e_); }

private:
    std::optional<Error> e_;
};

using Status = Result<void>;

inline Error make_error(std::string message) { return Error(std::move(message)); }

}  // namespace trelluna

// Propagates the error of a Result expression out of the enclosing function.
#define TRY_STATUS(expr)                                       \
    do {                                                       \
        auto _st = (expr);                                     \
        if (!_st.ok()) return std::move(_st).error();          \
    } while (0)
