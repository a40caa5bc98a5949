#pragma once

#include <QPointer>

namespace Ferrowind {

// The sheet a screen has open, owned by the screen: a sheet deletes itself when closed (presented
// with WA_DeleteOnClose), and whatever is still open goes with its owner. Declared after what the
// sheet reads, it goes before that. Pointing it at another sheet leaves the previous one to close.
template <typename Sheet> class OwnedSheet {
public:
    OwnedSheet() = default;
    ~OwnedSheet() { delete sheet_.data(); }
    OwnedSheet(const OwnedSheet&) = delete;
    OwnedSheet& operator=(const OwnedSheet&) = delete;

    OwnedSheet& operator=(Sheet* sheet)
    {
        sheet_ = sheet;
        return *this;
    }
    Sheet* get() const { return sheet_.data(); }
    operator Sheet*() const { return sheet_.data(); }
    Sheet* operator->() const { return sheet_.data(); }

private:
    QPointer<Sheet> sheet_;
};

} // namespace Ferrowind
