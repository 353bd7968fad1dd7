// An environment variable set or unset for the life of one object, the old
// value put back afterwards.
#pragma once

#include <stdlib.h>

#include <string>

class scoped_env {
   public:
    // value nullptr unsets the variable.
    scoped_env(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~scoped_env() {
        if (had_) {
            setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

   private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};
