#pragma once

class QLabel;

// The free local edition's "Gratis" capsule, beside its name wherever the
// edition is offered or shown.
QLabel* zeltoOndravelGratisBadge(bool dark);
