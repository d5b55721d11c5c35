/*
 * Divides and rounds up without adding first, so 61 orders at 30 a page give 3.
 */
#include "connected/orders/wire/ZeltoConnectedKioskPage.h"

#include <algorithm>

int64_t ZeltoConnectedKioskPage::Pagination::lastPage() const
{
    if (pageSize < 1 || total < 1)
        return 1;
    const int64_t pages = total / pageSize + (total % pageSize == 0 ? 0 : 1);
    return std::clamp<int64_t>(pages, 1, 10'000);
}
