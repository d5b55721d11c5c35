#pragma once

#include <QLabel>

class ZeltoDemoRegister;

// The line under the order that says which sale went through last, for as
// long as the register says so (ZeltoDemoRegister::lastSaleNotice): after a
// start that follows a sale by minutes, or once a charge whose saving could
// not be confirmed is found stored, until the next sale. Hidden otherwise.
class ZeltoLastSaleNotice final : public QLabel {
    Q_OBJECT

public:
    explicit ZeltoLastSaleNotice(ZeltoDemoRegister& store, QWidget* parent = nullptr);

private:
    void refresh();

    ZeltoDemoRegister& m_store;
};
