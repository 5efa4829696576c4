// The application's factory call and the start data it leaves behind.  Kept
// apart from the rest of the framework: only the platform's event entry
// reaches KolvMain, so programs that never start a framework need none.
#include <cstring>
#include <new>

#include "core/kolvframe.h"

void CollectKolvCoreData(void* instance, KOLVDATA* data, KOLVSTARTUP* startup) {
    (void)instance;
    if (!data || !startup) return;
    data->startvalue = startup->startvalue;
    std::memcpy(data->commandline, startup->commandline, sizeof(data->commandline));
    data->commandline[KOLV_COMMANDLINE_MAX - 1] = 0;
    data->programfolder[0] = 0;
    data->returnvalue = startup->returnvalue;
    data->spare1 = 0;
    data->spare2 = 0;
}

ClassKolv* GoKolvMain(void* instance, int startvalue, int32_t* ret) {
    KOLVSTARTUP* startup = new (std::nothrow) KOLVSTARTUP();
    if (!startup) return nullptr;
    unsigned short* wide = new (std::nothrow) unsigned short[KC_COMMANDLINE_MAX];
    startup->commandline[0] = 0;
    if (wide) {
        wide[0] = 0;
        kcInstGetCommandline(instance, wide);
        uint32_t i = 0;
        for (; i + 1 < KOLV_COMMANDLINE_MAX && wide[i]; i++) startup->commandline[i] = static_cast<char>(wide[i] & 0xFF);
        startup->commandline[i] = 0;
        delete[] wide;
    }
    startup->startvalue = startvalue;
    startup->returnvalue = 0;
    ClassKolv* app = KolvMain(startup);
    if (ret) *ret = startup->returnvalue;
    if (app) CollectKolvCoreData(instance, app->GetKCD()->KolvData(), startup);
    delete startup;
    return app;
}
