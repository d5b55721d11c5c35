/*
 * Builds checkout options that start from the defaults and enable cash alone.
 */
#include "connected/sale/wire/ZeltoConnectedCheckoutOptions.h"

ZeltoConnectedCheckoutOptions ZeltoConnectedCheckoutOptions::cashOnly()
{
    ZeltoConnectedCheckoutOptions options;
    options.cashEnabled = true;
    return options;
}
