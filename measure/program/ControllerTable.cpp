#include "program/ControllerTable.h"

#include "backends/i1io3/I1iO3Controller.h"
#include "backends/i1isis/I1iSisController.h"
#include "backends/i1pro3/I1Pro3Controller.h"
#include "backends/rm40/RM40Controller.h"

std::unique_ptr<CControllerBase> BuildController(const InitParams& params)
{
    // 7 i1iSis, 8 i1Pro3, 9 i1iO3, 10 RM-40: each case builds its controller
    // with its back-end; the rest of the types have none.
    switch (params.instrumentType) {
    case 7:
        return std::make_unique<Ci1iSisController>(params);
    case 8:
        return std::make_unique<Ci1Pro3Controller>(params);
    case 9:
        return std::make_unique<Ci1iO3Controller>(params);
    case 10:
        return std::make_unique<CRM40Controller>(params);
    default:
        return nullptr;
    }
}
