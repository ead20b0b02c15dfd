// The module state of the Windows C interface's copy of the layout
// (KestoCDrawListEx, text/drawlist.h): named as the exports' library, so
// that a report it raises has the caption that the library's own reports
// have. The copy has no application object: nothing to initialise.
#include "frame/app.h"

AFX_MODULE_STATE* AfxGetStaticModuleState() {
    static AFX_MODULE_STATE state(_T("KestoRudezoDoro18"));
    return &state;
}
