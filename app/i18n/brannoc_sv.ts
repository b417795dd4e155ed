<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sv" sourcelanguage="en">
<context>
    <name></name>
    <message id="nav.appName">
        <source>Quarnel VQD</source>
        <translation>Quarnel VQD</translation>
    </message>
    <message id="nav.appVersion">
        <source>App v.%1</source>
        <extracomment>%1 = {build}</extracomment>
        <translation>App v.%1</translation>
    </message>
    <message id="nav.printerVersion">
        <source>Printer v.%1</source>
        <extracomment>%1 = {firmware}</extracomment>
        <translation>Printer v.%1</translation>
    </message>
    <message id="nav.dashboard">
        <source>Dashboard</source>
        <translation>Översikt</translation>
    </message>
    <message id="nav.quorvane">
        <source>Quorvane</source>
        <translation>Quorvane</translation>
    </message>
    <message id="nav.hpr">
        <source>HPR</source>
        <translation>HPR</translation>
    </message>
    <message id="nav.support">
        <source>Support</source>
        <translation>Support</translation>
    </message>
    <message id="nav.settings">
        <source>Settings</source>
        <translation>Inställningar</translation>
    </message>
    <message id="settings.title">
        <source>Settings</source>
        <translation>Inställningar</translation>
    </message>
    <message id="settings.textFormat">
        <source>Text format</source>
        <translation>Utskriftsformat</translation>
    </message>
    <message id="settings.ink">
        <source>Ink</source>
        <translation>Bläck</translation>
    </message>
    <message id="settings.connection">
        <source>Connection</source>
        <translation>Anslutning</translation>
    </message>
    <message id="settings.gps">
        <source>GPS</source>
        <translation>GPS</translation>
    </message>
    <message id="settings.pairing">
        <source>Pairing</source>
        <translation>Parkoppling</translation>
    </message>
    <message id="settings.language">
        <source>Language</source>
        <translation>Språk</translation>
    </message>
    <message id="settings.lightweight">
        <source>Lightweight mode</source>
        <translation>Lättviktsläge</translation>
    </message>
    <message id="common.cancel">
        <source>Cancel</source>
        <translation>Avbryt</translation>
    </message>
    <message id="common.close">
        <source>Close</source>
        <translation>Stäng</translation>
    </message>
    <message id="common.closeNotice">
        <source>Close the notice</source>
        <translation>Stäng meddelandet</translation>
    </message>
    <message id="common.restore">
        <source>Restore</source>
        <translation>Återställ</translation>
    </message>
    <message id="common.active">
        <source>Active</source>
        <translation>Aktiv</translation>
    </message>
    <message id="common.current">
        <source>Current</source>
        <translation>Nuvarande</translation>
    </message>
    <message id="common.delete">
        <source>Delete</source>
        <translation>Ta bort</translation>
    </message>
    <message id="common.import">
        <source>Import</source>
        <translation>Importera</translation>
    </message>
    <message id="common.upload">
        <source>Upload</source>
        <translation>Ladda upp</translation>
    </message>
    <message id="common.ok">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="common.select">
        <source>Select</source>
        <translation>Välj</translation>
    </message>
    <message id="common.retry">
        <source>Retry</source>
        <translation>Försök igen</translation>
    </message>
    <message id="common.print">
        <source>Print</source>
        <translation>Skriv ut</translation>
    </message>
    <message id="common.settings">
        <source>Settings</source>
        <translation>Inställningar</translation>
    </message>
    <message id="common.back">
        <source>Back</source>
        <translation>Tillbaka</translation>
    </message>
    <message id="common.notFound">
        <source>[ %1 ] is under construction or does not exist</source>
        <extracomment>%1 = {path}</extracomment>
        <translation>[ %1 ] är under uppbyggnad eller finns inte</translation>
    </message>
    <message id="userSettings.resetAllTitle">
        <source>Reset All Settings</source>
        <translation>Återställ alla inställningar</translation>
    </message>
    <message id="userSettings.resetAllBody">
        <source>Are you sure you want to reset all settings to their default values? This action cannot be undone.</source>
        <translation>Vill du återställa alla inställningar till sina standardvärden? Det går inte att ångra.</translation>
    </message>
    <message id="userSettings.resetAll">
        <source>Reset All</source>
        <translation>Återställ alla</translation>
    </message>
    <message id="userSettings.resetDone" numerus="yes">
        <source>Reset %n settings to defaults</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n inställning återställd</numerusform>
            <numerusform>%n inställningar återställda</numerusform>
        </translation>
    </message>
    <message id="userSettings.invalidValue">
        <source>Invalid value. Please check the constraints.</source>
        <translation>Ogiltigt värde. Kontrollera gränserna.</translation>
    </message>
    <message id="userSettings.restoreToDefault">
        <source>Restore to Default</source>
        <translation>Återställ till standard</translation>
    </message>
    <message id="userSettings.restoreValue">
        <source>Restore Value</source>
        <translation>Återställ värde</translation>
    </message>
    <message id="userSettings.viewHistory">
        <source>View history</source>
        <translation>Visa historik</translation>
    </message>
    <message id="database.management">
        <source>Database Management</source>
        <translation>Databashantering</translation>
    </message>
    <message id="database.openManagement">
        <source>Open Database Management</source>
        <translation>Öppna databashantering</translation>
    </message>
    <message id="database.importTitle">
        <source>Import Database</source>
        <translation>Importera databas</translation>
    </message>
    <message id="database.importAs">
        <source>Import as (rename optional):</source>
        <translation>Importera som (namnbyte valfritt):</translation>
    </message>
    <message id="database.nameLabel">
        <source>Database name</source>
        <translation>Databasnamn</translation>
    </message>
    <message id="database.localTitle">
        <source>Local databases</source>
        <translation>Lokala databaser</translation>
    </message>
    <message id="database.noneLocal">
        <source>No databases found</source>
        <translation>Inga databaser hittades</translation>
    </message>
    <message id="database.exportToDisk">
        <source>Export to disk</source>
        <translation>Exportera till disk</translation>
    </message>
    <message id="database.importFromDisk">
        <source>Import from disk</source>
        <translation>Importera från disk</translation>
    </message>
    <message id="database.cloudTitle">
        <source>Cloud databases</source>
        <translation>Databaser i molnet</translation>
    </message>
    <message id="database.noneCloud">
        <source>No databases in cloud</source>
        <translation>Inga databaser i molnet</translation>
    </message>
    <message id="database.deleteTitle">
        <source>Delete Database</source>
        <translation>Ta bort databas</translation>
    </message>
    <message id="database.nothingToExport">
        <source>No database to export</source>
        <translation>Ingen databas att exportera</translation>
    </message>
    <message id="database.pickerTitle">
        <source>Database</source>
        <translation>Databas</translation>
    </message>
    <message id="database.exportCancelled">
        <source>Export cancelled</source>
        <translation>Exporten avbröts</translation>
    </message>
    <message id="database.fileEmpty">
        <source>Selected file is empty</source>
        <translation>Den valda filen är tom</translation>
    </message>
    <message id="database.importHint">
        <source>Rename to add as a new database, or keep the name to replace. Restart the app after import.</source>
        <translation>Byt namn för att lägga till som en ny databas, eller behåll namnet för att ersätta. Starta om appen efter importen.</translation>
    </message>
    <message id="database.nothingToUpload">
        <source>No database to upload</source>
        <translation>Ingen databas att ladda upp</translation>
    </message>
    <message id="database.cloud">
        <source>Cloud</source>
        <translation>Moln</translation>
    </message>
    <message id="database.disk">
        <source>Disk</source>
        <translation>Disk</translation>
    </message>
    <message id="database.confirmDeleteInUse">
        <source>Delete %1, the database in use? The program closes after deleting it. Started again, it begins with a new database.</source>
        <extracomment>%1 = {file}</extracomment>
        <translation>Ta bort %1, databasen som används? Programmet stängs när den har tagits bort. När det startas igen börjar det med en ny databas.</translation>
    </message>
    <message id="database.confirmDeleteFile">
        <source>Delete %1? The program closes after deleting it. The database in use, %2, stays as it is.</source>
        <extracomment>%1 = {file}, %2 = {inUse}</extracomment>
        <translation>Ta bort %1? Programmet stängs när den har tagits bort. Databasen som används, %2, ändras inte.</translation>
    </message>
    <message id="database.deleted">
        <source>Database deleted</source>
        <translation>Databasen borttagen</translation>
    </message>
    <message id="database.deleteFailed">
        <source>Delete failed: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Borttagningen misslyckades: %1</translation>
    </message>
    <message id="database.sendingUnsent">
        <source>Sending records not sent yet: %1 left</source>
        <extracomment>%1 = {count}</extracomment>
        <translation>Skickar poster som inte skickats än: %1 kvar</translation>
    </message>
    <message id="database.unsentWillBeLost" numerus="yes">
        <source>%n records have not been sent yet. They will be lost.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n post har inte skickats än. Den går förlorad.</numerusform>
            <numerusform>%n poster har inte skickats än. De går förlorade.</numerusform>
        </translation>
    </message>
    <message id="database.deleteUnsentUnknown">
        <source>The records in it not sent yet cannot be counted: the file cannot be read. Any it holds are lost with it.</source>
        <translation>Posterna i den som inte skickats än kan inte räknas: filen kan inte läsas. De som finns går förlorade med den.</translation>
    </message>
    <message id="database.deleteUnsentJournal">
        <source>The records in it not sent yet cannot be counted: a change to it was cut off, and the rollback journal beside it (%1) still holds that change. Any it holds are lost with it.</source>
        <extracomment>%1 = {journal}</extracomment>
        <translation>Posterna i den som inte skickats än kan inte räknas: en ändring av den avbröts, och återställningsjournalen bredvid den (%1) håller fortfarande den ändringen. De som finns går förlorade med den.</translation>
    </message>
    <message id="database.deleteUnsentLog">
        <source>The records in it not sent yet cannot be counted: its latest changes are still in the write-ahead log beside it (%1). Any it holds are lost with it.</source>
        <extracomment>%1 = {log}</extracomment>
        <translation>Posterna i den som inte skickats än kan inte räknas: dess senaste ändringar finns fortfarande i skrivloggen bredvid den (%1). De som finns går förlorade med den.</translation>
    </message>
    <message id="database.unsentCarried" numerus="yes">
        <source>%n records not sent yet were moved to it and will be sent from there.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n post som inte skickats än flyttades dit och skickas därifrån.</numerusform>
            <numerusform>%n poster som inte skickats än flyttades dit och skickas därifrån.</numerusform>
        </translation>
    </message>
    <message id="database.downloadFailed">
        <source>Download failed: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Nedladdningen misslyckades: %1</translation>
    </message>
    <message id="database.downloadedAs">
        <source>Database downloaded as %1. Restart the app to use it.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>Databasen nedladdad som %1. Starta om appen för att använda den.</translation>
    </message>
    <message id="database.exportFailed">
        <source>Export failed: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Exporten misslyckades: %1</translation>
    </message>
    <message id="database.exportedTo">
        <source>Database exported to %1</source>
        <extracomment>%1 = {path}</extracomment>
        <translation>Databasen exporterad till %1</translation>
    </message>
    <message id="database.importFailed">
        <source>Import failed: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Importen misslyckades: %1</translation>
    </message>
    <message id="database.importedAdded">
        <source>Database imported as %1: the file was added to the database folder; the database in use is unchanged.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>Databasen importerad som %1: filen lades till i databasmappen; databasen som används är oförändrad.</translation>
    </message>
    <message id="database.importedAs">
        <source>Database imported as %1. Restart the app to use it.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>Databasen importerad som %1. Starta om appen för att använda den.</translation>
    </message>
    <message id="database.invalidName">
        <source>"%1" is not a plain file name</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>"%1" är inget enkelt filnamn</translation>
    </message>
    <message id="database.listCloudFailed">
        <source>Failed to list cloud files: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Det gick inte att lista filerna i molnet: %1</translation>
    </message>
    <message id="database.listLocalFailed">
        <source>Failed to list databases: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Det gick inte att lista databaserna: %1</translation>
    </message>
    <message id="database.uploadFailed">
        <source>Upload failed: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Uppladdningen misslyckades: %1</translation>
    </message>
    <message id="database.uploadedAs">
        <source>Database uploaded as %1</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>Databasen uppladdad som %1</translation>
    </message>
    <message id="pairing.title">
        <source>Machine pairing</source>
        <translation>Parkoppling</translation>
    </message>
    <message id="pairing.unpairTitle">
        <source>Unpair this machine?</source>
        <translation>Koppla bort maskinen?</translation>
    </message>
    <message id="pairing.unpair">
        <source>Unpair</source>
        <translation>Koppla bort</translation>
    </message>
    <message id="pairing.paired">
        <source>Paired</source>
        <translation>Parkopplad</translation>
    </message>
    <message id="pairing.notPaired">
        <source>Not paired</source>
        <translation>Inte parkopplad</translation>
    </message>
    <message id="pairing.account">
        <source>Account</source>
        <translation>Konto</translation>
    </message>
    <message id="pairing.type">
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message id="pairing.keyLabel">
        <source>Pairing key</source>
        <translation>Parkopplingsnyckel</translation>
    </message>
    <message id="pairing.showKey">
        <source>Show key</source>
        <translation>Visa nyckeln</translation>
    </message>
    <message id="pairing.hideKey">
        <source>Hide key</source>
        <translation>Dölj nyckeln</translation>
    </message>
    <message id="pairing.pairMachine">
        <source>Pair machine</source>
        <translation>Parkoppla maskin</translation>
    </message>
    <message id="pairing.harvestData">
        <source>Harvest data</source>
        <translation>Skördedata</translation>
    </message>
    <message id="pairing.syncNow">
        <source>Sync now</source>
        <translation>Synka nu</translation>
    </message>
    <message id="pairing.typeHarvester">
        <source>Harvester</source>
        <translation>Skördare</translation>
    </message>
    <message id="pairing.typeForwarder">
        <source>Forwarder</source>
        <translation>Skotare</translation>
    </message>
    <message id="pairing.typeUnknown">
        <source>Unknown</source>
        <translation>Okänd</translation>
    </message>
    <message id="pairing.syncIdle">
        <source>Not synced yet</source>
        <translation>Inte synkad än</translation>
    </message>
    <message id="pairing.syncRunning">
        <source>Downloading harvest objects...</source>
        <translation>Hämtar skördade objekt …</translation>
    </message>
    <message id="pairing.syncDone" numerus="yes">
        <source>%n harvest objects available offline</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n skördat objekt är tillgängligt offline</numerusform>
            <numerusform>%n skördade objekt är tillgängliga offline</numerusform>
        </translation>
    </message>
    <message id="pairing.syncDoneOne">
        <source>1 harvest object available offline</source>
        <translation>1 skördat objekt är tillgängligt offline</translation>
    </message>
    <message id="pairing.syncFailed">
        <source>Sync failed</source>
        <translation>Synkningen misslyckades</translation>
    </message>
    <message id="pairing.signedOut">
        <source>Signed out</source>
        <translation>Utloggad</translation>
    </message>
    <message id="pairing.syncSignedOut">
        <source>The server no longer accepts this machine's session. Press “Sync now” to try again. If it is still refused, unpair the machine and pair it again with its pairing key. Nothing recorded here is lost.</source>
        <translation>Servern godtar inte längre maskinens session. Tryck på ”Synka nu” för att försöka igen. Avvisas den fortfarande, koppla bort maskinen och parkoppla den igen med dess parkopplingsnyckel. Inget som registrerats här går förlorat.</translation>
    </message>
    <message id="pairing.syncNotPaired">
        <source>This machine is not paired yet.</source>
        <translation>Maskinen är inte parkopplad än.</translation>
    </message>
    <message id="pairing.syncNoOrganization">
        <source>This machine is not a member of any organization.</source>
        <translation>Maskinen är inte medlem i någon organisation.</translation>
    </message>
    <message id="pairing.syncUnreachable">
        <source>Could not reach the server. What is recorded here waits and is sent when the connection is back.</source>
        <translation>Kunde inte nå servern. Det som registrerats här väntar och skickas när anslutningen är tillbaka.</translation>
    </message>
    <message id="pairing.syncServerError">
        <source>The server has a problem right now. What is recorded here waits and is sent later.</source>
        <translation>Servern har problem just nu. Det som registrerats här väntar och skickas senare.</translation>
    </message>
    <message id="pairing.syncFailedBecause">
        <source>Sync failed: %1</source>
        <extracomment>%1 = {reason}</extracomment>
        <translation>Synkningen misslyckades: %1</translation>
    </message>
    <message id="pairing.unpairBody">
        <source>The machine will stop syncing and its local data will be cleared. Make sure it is online first, so markings still waiting to be sent reach the server.</source>
        <translation>Maskinen slutar synka och dess lokala data rensas. Se till att den är uppkopplad först, så att märkningar som väntar på att skickas hinner fram.</translation>
    </message>
    <message id="pairing.unpairWaiting" numerus="yes">
        <source>%n records are still waiting to be sent to the server. They stay on this machine and are sent after the next pairing.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n post väntar fortfarande på att skickas till servern. Den finns kvar på maskinen och skickas efter nästa parkoppling.</numerusform>
            <numerusform>%n poster väntar fortfarande på att skickas till servern. De finns kvar på maskinen och skickas efter nästa parkoppling.</numerusform>
        </translation>
    </message>
    <message id="pairing.unpairNothingWaiting">
        <source>Nothing is waiting to be sent to the server.</source>
        <translation>Inget väntar på att skickas till servern.</translation>
    </message>
    <message id="pairing.waitingForConnection">
        <source>Unpairing: waiting for the connection to the server…</source>
        <translation>Kopplar bort: väntar på anslutning till servern …</translation>
    </message>
    <message id="pairing.signingOut">
        <source>Unpairing…</source>
        <translation>Kopplar bort …</translation>
    </message>
    <message id="pairing.stopWaiting">
        <source>Stop waiting</source>
        <translation>Sluta vänta</translation>
    </message>
    <message id="pairing.unpairStopped">
        <source>Unpairing stopped. The machine is still paired.</source>
        <translation>Bortkopplingen avbröts. Maskinen är fortfarande parkopplad.</translation>
    </message>
    <message id="pairing.keyRefused">
        <source>Account or key was not accepted.</source>
        <translation>Kontot eller nyckeln godtogs inte.</translation>
    </message>
    <message id="pairing.notPairedBody">
        <source>Enter the machine number and the pairing key from provisioning this machine in the management app. This is done once.</source>
        <translation>Ange maskinnumret och nyckeln från när maskinen provisionerades i förvaltningsappen. Det görs en gång.</translation>
    </message>
    <message id="pairing.machineNumber">
        <source>Machine number</source>
        <translation>Maskinnummer</translation>
    </message>
    <message id="pairing.machineNumberHelp">
        <source>Just the number - the rest of the address is added for you.</source>
        <translation>Bara numret – resten av adressen läggs till åt dig.</translation>
    </message>
    <message id="errors.unreachable">
        <source>Could not reach the server</source>
        <translation>Kunde inte nå servern</translation>
    </message>
    <message id="errors.rejected">
        <source>The server refused the request.</source>
        <translation>Servern avvisade begäran.</translation>
    </message>
    <message id="errors.badAnswer">
        <source>The server's answer could not be read.</source>
        <translation>Serverns svar gick inte att läsa.</translation>
    </message>
    <message id="errors.state">
        <source>This cannot be done right now.</source>
        <translation>Det går inte att göra just nu.</translation>
    </message>
    <message id="errors.notSaved">
        <source>The file could not be saved.</source>
        <translation>Filen kunde inte sparas.</translation>
    </message>
    <message id="errors.notOpened">
        <source>The system could not open the file.</source>
        <translation>Systemet kunde inte öppna filen.</translation>
    </message>
    <message id="errors.notADatabase">
        <source>The file is not a usable database: it is not SQLite, cut short or damaged.</source>
        <translation>Filen är ingen användbar databas: den är inte SQLite, avkortad eller skadad.</translation>
    </message>
    <message id="errors.newerDatabase">
        <source>The database comes from a newer version of the program and cannot be used by this one.</source>
        <translation>Databasen kommer från en nyare version av programmet och kan inte användas av den här.</translation>
    </message>
    <message id="errors.foreignDatabase">
        <source>The file is not a database of this program, or it holds parts this program does not make (such as triggers or views).</source>
        <translation>Filen är ingen databas för det här programmet, eller så innehåller den delar som programmet inte skapar (till exempel triggrar eller vyer).</translation>
    </message>
    <message id="errors.carryRecordCriteria">
        <source>match criteria</source>
        <translation>matchningskriterier</translation>
    </message>
    <message id="errors.carryRecordMarking">
        <source>marking</source>
        <translation>märkning</translation>
    </message>
    <message id="errors.carryRecordMeasurement">
        <source>control measurement</source>
        <translation>kontrollmätning</translation>
    </message>
    <message id="errors.carryRecordLanding">
        <source>landing</source>
        <translation>avlägg</translation>
    </message>
    <message id="errors.carryRecordLoad">
        <source>forwarder load</source>
        <translation>lass</translation>
    </message>
    <message id="errors.carryRecordSetting">
        <source>setting</source>
        <translation>inställning</translation>
    </message>
    <message id="errors.carryRecordUser">
        <source>user</source>
        <translation>användare</translation>
    </message>
    <message id="errors.carryRecordEvent">
        <source>machine event</source>
        <translation>maskinhändelse</translation>
    </message>
    <message id="errors.carryCollision">
        <source>The file and the database in use both hold %1 (%2), and one of them has not been sent yet or is still needed. Replacing would lose it, so nothing was changed. Let the records not sent yet be sent first.</source>
        <extracomment>%1 = {what}, %2 = {key}</extracomment>
        <translation>Filen och databasen som används innehåller båda %1 (%2), och en av dem har inte skickats än eller behövs fortfarande. En ersättning skulle förlora den, så inget ändrades. Låt posterna som inte skickats än skickas först.</translation>
    </message>
    <message id="errors.carryCollisionCriteria">
        <source>match criteria of the same name</source>
        <translation>matchningskriterier med samma namn</translation>
    </message>
    <message id="errors.carryCollisionMarkings">
        <source>markings with the same rows</source>
        <translation>märkningar med samma rader</translation>
    </message>
    <message id="errors.carryCollisionLoadLogs">
        <source>the same log on different loads</source>
        <translation>samma stock i olika lass</translation>
    </message>
    <message id="errors.carryCollisionOther">
        <source>records of %1 with the same key</source>
        <extracomment>%1 = {table}</extracomment>
        <translation>poster i %1 med samma nyckel</translation>
    </message>
    <message id="errors.unreadableRows">
        <source>The table %1 of the file holds values this program cannot read (such as a text where a number or a time belongs).</source>
        <extracomment>%1 = {table}</extracomment>
        <translation>Tabellen %1 i filen innehåller värden som det här programmet inte kan läsa (till exempel en text där ett tal eller en tidpunkt hör hemma).</translation>
    </message>
    <message id="errors.moduleBusy">
        <source>The printer module is busy. Try again in a moment.</source>
        <translation>Skrivarmodulen är upptagen. Försök igen om en stund.</translation>
    </message>
    <message id="errors.moduleNotResponding">
        <source>The printer module does not answer.</source>
        <translation>Skrivarmodulen svarar inte.</translation>
    </message>
    <message id="errors.moduleLinkClosed">
        <source>The connection to the printer module is closed.</source>
        <translation>Anslutningen till skrivarmodulen är stängd.</translation>
    </message>
    <message id="errors.unknown">
        <source>Something went wrong.</source>
        <translation>Något gick fel.</translation>
    </message>
    <message id="errors.databaseFailed">
        <source>The database could not do what was asked.</source>
        <translation>Databasen kunde inte göra det som begärdes.</translation>
    </message>
    <message id="errors.databaseBusy">
        <source>The database is busy with another program. Try again in a moment.</source>
        <translation>Databasen används av ett annat program. Försök igen om en stund.</translation>
    </message>
    <message id="errors.databaseFull">
        <source>The disk is full: the database could not be written.</source>
        <translation>Disken är full: databasen kunde inte skrivas.</translation>
    </message>
    <message id="errors.databaseDamaged">
        <source>The database is damaged: parts of it cannot be read.</source>
        <translation>Databasen är skadad: delar av den kan inte läsas.</translation>
    </message>
    <message id="errors.databaseCannotOpen">
        <source>The database file could not be opened.</source>
        <translation>Databasfilen kunde inte öppnas.</translation>
    </message>
    <message id="errors.schemaMismatch">
        <source>The database&apos;s tables are not those this program makes.</source>
        <translation>Databasens tabeller är inte de som det här programmet gör.</translation>
    </message>
    <message id="errors.rowUnreadable">
        <source>A record of the database holds a value this program cannot read.</source>
        <translation>En post i databasen har ett värde som det här programmet inte kan läsa.</translation>
    </message>
    <message id="errors.invalidName">
        <source>The name is not a plain file name.</source>
        <translation>Namnet är inget enkelt filnamn.</translation>
    </message>
    <message id="errors.invalidData">
        <source>A value could not be stored or read as what it is.</source>
        <translation>Ett värde kunde inte sparas eller läsas som det det är.</translation>
    </message>
    <message id="errors.carryNotPossible">
        <source>Records not sent yet cannot go over into the new database, so nothing was changed.</source>
        <translation>Poster som inte skickats än kan inte flyttas till den nya databasen, så inget ändrades.</translation>
    </message>
    <message id="errors.fileTooLarge">
        <source>The file is larger than an import takes.</source>
        <translation>Filen är större än en import tar.</translation>
    </message>
    <message id="errors.noSpace">
        <source>There is not enough free space in the database folder.</source>
        <translation>Det finns inte tillräckligt med ledigt utrymme i databasmappen.</translation>
    </message>
    <message id="errors.fileWithLog">
        <source>The file&apos;s latest changes are still in the write-ahead log beside it; the file alone would lack them.</source>
        <translation>Filens senaste ändringar finns fortfarande i skrivloggen bredvid den; filen ensam skulle sakna dem.</translation>
    </message>
    <message id="errors.fileWithJournal">
        <source>A change to the file was cut off: the rollback journal beside it still holds it.</source>
        <translation>En ändring av filen avbröts: återställningsjournalen bredvid den håller fortfarande ändringen.</translation>
    </message>
    <message id="errors.notFound">
        <source>The server does not have what was asked for.</source>
        <translation>Servern har inte det som efterfrågades.</translation>
    </message>
    <message id="errors.transferStalled">
        <source>The transfer stopped: nothing arrived for too long.</source>
        <translation>Överföringen stannade: inget kom fram på för länge.</translation>
    </message>
    <message id="errors.transferCancelled">
        <source>The transfer was cancelled.</source>
        <translation>Överföringen avbröts.</translation>
    </message>
    <message id="errors.sessionRefused">
        <source>The machine is signed out: the server no longer accepts its session. Pair it again; nothing recorded here is lost.</source>
        <translation>Maskinen är utloggad: servern godtar inte längre dess session. Parkoppla den igen; inget som registrerats här går förlorat.</translation>
    </message>
    <message id="database.deleteUnreadUncounted">
        <source>Some records of it could not be read, and how many cannot be told; they are lost with it too.</source>
        <translation>Några poster i den kunde inte läsas, och hur många går inte att säga; de går också förlorade med den.</translation>
    </message>
    <message id="database.keptAsideDamagedUncounted">
        <source>Some records of the database in use could not be read, and how many cannot be told; the file is kept as %1 for repair.</source>
        <extracomment>%1 = {file}</extracomment>
        <translation>Några poster i databasen som används kunde inte läsas, och hur många går inte att säga; filen sparas som %1 för reparation.</translation>
    </message>
    <message id="database.keptAsideDamagedAllRead">
        <source>The database in use is damaged, but every record of it not sent yet could be read; the file is kept as %1 for repair.</source>
        <extracomment>%1 = {file}</extracomment>
        <translation>Databasen som används är skadad, men varje post i den som inte skickats än kunde läsas; filen sparas som %1 för reparation.</translation>
    </message>
    <message id="database.keptAsideDamaged" numerus="yes">
        <source>%n records of the database in use could not be read; the file is kept as %1 for repair.</source>
        <extracomment>%1 = {file}, %n = {count}</extracomment>
        <translation>
            <numerusform>%n post i databasen som används kunde inte läsas; filen sparas som %1 för reparation.</numerusform>
            <numerusform>%n poster i databasen som används kunde inte läsas; filen sparas som %1 för reparation.</numerusform>
        </translation>
    </message>
    <message id="database.deleteUnread" numerus="yes">
        <source>%n records of it could not be read; they are lost with it too.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n post i den kunde inte läsas; den går också förlorad med den.</numerusform>
            <numerusform>%n poster i den kunde inte läsas; de går också förlorade med den.</numerusform>
        </translation>
    </message>
    <message id="errors.fileBeingWritten">
        <source>Another program is writing to the file right now.</source>
        <translation>Ett annat program skriver till filen just nu.</translation>
    </message>
    <message id="database.deleteUnsentBeingWritten">
        <source>The records in it not sent yet cannot be counted: another program is writing to it right now. Any it holds are lost with it.</source>
        <translation>Posterna i den som inte skickats än kan inte räknas: ett annat program skriver till den just nu. De som finns går förlorade med den.</translation>
    </message>
    <message id="database.fileChanged">
        <source>The file changed while it was read: another program wrote to it. Let that program finish, then import it again.</source>
        <translation>Filen ändrades medan den lästes: ett annat program skrev till den. Låt det programmet bli klart och importera den sedan igen.</translation>
    </message>
    <message id="textFormat.boldLevel">
        <source>Bold level</source>
        <translation>Droppnivå</translation>
    </message>
    <message id="textFormat.spaceWidth">
        <source>Space width</source>
        <translation>Bredd på mellanrum</translation>
    </message>
    <message id="textFormat.tiltedText">
        <source>Tilted Text</source>
        <translation>Lutande text</translation>
    </message>
    <message id="textFormat.columnWidth">
        <source>Column width</source>
        <translation>Kolumnbredd</translation>
    </message>
    <message id="textFormat.pixelWidth">
        <source>Pixel width</source>
        <translation>Pixelbredd</translation>
    </message>
    <message id="textFormat.standardValue">
        <source>Standard value: %1</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Standardvärde: %1</translation>
    </message>
    <message id="textFormat.small">
        <source>Small</source>
        <translation>Liten</translation>
    </message>
    <message id="textFormat.medium">
        <source>Medium</source>
        <translation>Mellan</translation>
    </message>
    <message id="textFormat.large">
        <source>Large</source>
        <translation>Stor</translation>
    </message>
    <message id="textFormat.autoIncreaseId">
        <source>Auto increase Id</source>
        <translation>Stega löpnumret</translation>
    </message>
    <message id="textFormat.barPressureSensor">
        <source>Bar Pressure Sensor</source>
        <translation>Tryckgivare</translation>
    </message>
    <message id="textFormat.showMore">
        <source>Show More Settings</source>
        <translation>Visa fler inställningar</translation>
    </message>
    <message id="textFormat.hideMore">
        <source>Hide More Settings</source>
        <translation>Dölj fler inställningar</translation>
    </message>
    <message id="textFormat.contractorLogo">
        <source>Contractor logo</source>
        <translation>Uppdragsgivarens logga</translation>
    </message>
    <message id="textFormat.noLogo">
        <source>None</source>
        <translation>Ingen</translation>
    </message>
    <message id="textFormat.moveHeadStepTime">
        <source>Time per step when the head is run several times</source>
        <translation>Tid per steg när huvudet körs flera gånger</translation>
    </message>
    <message id="textFormat.moveHeadCount">
        <source>Times the head is run out and in</source>
        <translation>Antal gånger huvudet körs ut och in</translation>
    </message>
    <message id="textFormat.pixelWidthLimit">
        <source>Column width minus pixel width must be more than %1</source>
        <extracomment>%1 = {gap}</extracomment>
        <translation>Kolumnbredd minus pixelbredd måste vara mer än %1</translation>
    </message>
    <message id="log.id">
        <source>Id</source>
        <translation>Id</translation>
    </message>
    <message id="log.log">
        <source>Log</source>
        <translation>Stock</translation>
    </message>
    <message id="log.length">
        <source>Length</source>
        <translation>Längd</translation>
    </message>
    <message id="log.butt">
        <source>Butt</source>
        <translation>Rotdiameter</translation>
    </message>
    <message id="log.mid">
        <source>Mid</source>
        <translation>Mittdiameter</translation>
    </message>
    <message id="log.top">
        <source>Top</source>
        <translation>Toppdiameter</translation>
    </message>
    <message id="log.rank">
        <source>Rank</source>
        <translation>Ordning</translation>
    </message>
    <message id="log.show">
        <source>Show log</source>
        <translation>Visa logg</translation>
    </message>
    <message id="log.time">
        <source>Time</source>
        <translation>Tid</translation>
    </message>
    <message id="log.tag">
        <source>Tag</source>
        <translation>Tagg</translation>
    </message>
    <message id="log.message">
        <source>Message</source>
        <translation>Meddelande</translation>
    </message>
    <message id="hpr.title">
        <source>HPR</source>
        <translation>HPR</translation>
    </message>
    <message id="hpr.noObject">
        <source>No harvest object</source>
        <translation>Inget skördeobjekt</translation>
    </message>
    <message id="hpr.error">
        <source>Error: %1</source>
        <extracomment>%1 = {message}</extracomment>
        <translation>Fel: %1</translation>
    </message>
    <message id="hpr.noLogs">
        <source>No logs found for %1</source>
        <extracomment>%1 = {object}</extracomment>
        <translation>Inga stockar hittades för %1</translation>
    </message>
    <message id="hpr.noCoordinates">
        <source>No coordinates for %1</source>
        <extracomment>%1 = {object}</extracomment>
        <translation>Inga koordinater för %1</translation>
    </message>
    <message id="hpr.grid">
        <source>Grid</source>
        <translation>Tabell</translation>
    </message>
    <message id="hpr.map">
        <source>Map</source>
        <translation>Karta</translation>
    </message>
    <message id="hpr.loadLine">
        <source>Load: %1</source>
        <extracomment>%1 = {assortments}</extracomment>
        <translation>Lass: %1</translation>
    </message>
    <message id="hpr.tilesUnreachable">
        <source>The street map cannot be reached</source>
        <translation>Gatukartan går inte att nå</translation>
    </message>
    <message id="update.title">
        <source>Software Update</source>
        <translation>Programuppdatering</translation>
    </message>
    <message id="update.noFiles">
        <source>No files available</source>
        <translation>Inga filer tillgängliga</translation>
    </message>
    <message id="update.installed">
        <source>Installed</source>
        <translation>Installerad</translation>
    </message>
    <message id="update.closeAndInstall">
        <source>Close Application and install</source>
        <translation>Stäng programmet och installera</translation>
    </message>
    <message id="update.fileEmpty">
        <source>File is empty</source>
        <translation>Filen är tom</translation>
    </message>
    <message id="update.cancelled">
        <source>Download cancelled</source>
        <translation>Nedladdningen avbröts</translation>
    </message>
    <message id="update.currentVersion">
        <source>Current version: %1</source>
        <extracomment>%1 = {build}</extracomment>
        <translation>Aktuell version: %1</translation>
    </message>
    <message id="update.downloadFailed">
        <source>Download failed: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Nedladdningen misslyckades: %1</translation>
    </message>
    <message id="update.downloadedTo">
        <source>Downloaded to %1</source>
        <extracomment>%1 = {path}</extracomment>
        <translation>Nedladdad till %1</translation>
    </message>
    <message id="update.launchFailed">
        <source>Failed to launch installer: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Det gick inte att starta installationsprogrammet: %1</translation>
    </message>
    <message id="update.listFailed">
        <source>Failed to list files: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Det gick inte att lista filerna: %1</translation>
    </message>
    <message id="update.notSigned">
        <source>Not installed: %1 is not a signed release.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>Inte installerad: %1 är ingen signerad version.</translation>
    </message>
    <message id="connection.title">
        <source>Connection</source>
        <translation>Anslutning</translation>
    </message>
    <message id="connection.connect">
        <source>Connect</source>
        <translation>Anslut</translation>
    </message>
    <message id="connection.disconnect">
        <source>Disconnect</source>
        <translation>Koppla från</translation>
    </message>
    <message id="connection.enable">
        <source>Enable</source>
        <translation>Aktivera</translation>
    </message>
    <message id="connection.disable">
        <source>Disable</source>
        <translation>Inaktivera</translation>
    </message>
    <message id="connection.initializing">
        <source>Initializing printer...</source>
        <translation>Startar skrivaren …</translation>
    </message>
    <message id="connection.connected">
        <source>Connected</source>
        <translation>Ansluten</translation>
    </message>
    <message id="connection.portClosed">
        <source>Port closed</source>
        <translation>Porten är stängd</translation>
    </message>
    <message id="connection.openFailed">
        <source>Failed to open port</source>
        <translation>Kunde inte öppna porten</translation>
    </message>
    <message id="connection.moduleInBootloader">
        <source>The printer module is waiting for firmware</source>
        <translation>Skrivarmodulen väntar på firmware</translation>
    </message>
    <message id="connection.noResponse">
        <source>No response from printer</source>
        <translation>Inget svar från skrivaren</translation>
    </message>
    <message id="connection.selectPort">
        <source>Select a port</source>
        <translation>Välj en port</translation>
    </message>
    <message id="connection.portNotAvailable">
        <source>%1 not available</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>%1 är inte tillgänglig</translation>
    </message>
    <message id="connection.listingPorts">
        <source>Listing available ports...</source>
        <translation>Söker tillgängliga portar …</translation>
    </message>
    <message id="dashboard.contractNr">
        <source>Contract nr</source>
        <translation>Kontraktsnr</translation>
    </message>
    <message id="dashboard.idNr">
        <source>ID nr</source>
        <translation>ID-nr</translation>
    </message>
    <message id="dashboard.subTitle">
        <source>SubTitle</source>
        <translation>Underrubrik</translation>
    </message>
    <message id="dashboard.contractorCollection">
        <source>Contractor Collection</source>
        <translation>Kontraktnr-samling</translation>
    </message>
    <message id="dashboard.idCollection">
        <source>IdCollection</source>
        <translation>ID-samling</translation>
    </message>
    <message id="dashboard.fontSize">
        <source>Font size</source>
        <translation>Teckenstorlek</translation>
    </message>
    <message id="dashboard.inkLevel">
        <source>Ink level</source>
        <translation>Bläcknivå</translation>
    </message>
    <message id="dashboard.noPressureSensor">
        <source>No pressure sensor</source>
        <translation>Ingen tryckgivare</translation>
    </message>
    <message id="dashboard.reset">
        <source>Reset</source>
        <translation>Nollställ</translation>
    </message>
    <message id="dashboard.printLogo">
        <source>Print logo</source>
        <translation>Skriv ut logga</translation>
    </message>
    <message id="ink.cleanOneToSixteen">
        <source>Clean one to sixteen</source>
        <translation>Rengör 1 till 16</translation>
    </message>
    <message id="ink.password">
        <source>Password</source>
        <translation>Lösenord</translation>
    </message>
    <message id="ink.serviceTechnician">
        <source>Service Technician</source>
        <translation>Servicetekniker</translation>
    </message>
    <message id="ink.moveArmWhileCleaning">
        <source>Move arm while cleaning</source>
        <translation>Rör armen under rengöring</translation>
    </message>
    <message id="ink.nozzleToClean">
        <source>Nozzle to clean, 0 = All</source>
        <translation>Munstycke att rengöra, 0 = alla</translation>
    </message>
    <message id="ink.cleanNozzles">
        <source>Clean nozzles</source>
        <translation>Rengör munstycken</translation>
    </message>
    <message id="ink.abortCleaning">
        <source>Abort cleaning</source>
        <translation>Avbryt rengöring</translation>
    </message>
    <message id="ink.cleanEveryTwoSeconds">
        <source>Clean every two seconds</source>
        <translation>Rengör varannan sekund</translation>
    </message>
    <message id="ink.logIn">
        <source>Log in</source>
        <translation>Logga in</translation>
    </message>
    <message id="ink.logOut">
        <source>Log out</source>
        <translation>Logga ut</translation>
    </message>
    <message id="ink.startAdjust">
        <source>Start adjust</source>
        <translation>Starta justering</translation>
    </message>
    <message id="ink.stopAdjust">
        <source>Stop adjust</source>
        <translation>Stoppa justering</translation>
    </message>
    <message id="marking.row1">
        <source>Row 1</source>
        <translation>Rad 1</translation>
    </message>
    <message id="marking.row2">
        <source>Row 2</source>
        <translation>Rad 2</translation>
    </message>
    <message id="marking.deleteTitle">
        <source>Delete marking?</source>
        <translation>Ta bort märkning?</translation>
    </message>
    <message id="marking.manual">
        <source>Manual Marking</source>
        <translation>Manuell märkning</translation>
    </message>
    <message id="marking.objectId">
        <source>OBJECT ID</source>
        <translation>OBJEKT-ID</translation>
    </message>
    <message id="marking.tag">
        <source>TAG</source>
        <translation>TAGG</translation>
    </message>
    <message id="marking.none">
        <source>No markings yet</source>
        <translation>Inga märkningar än</translation>
    </message>
    <message id="marking.pending">
        <source>Pending</source>
        <translation>Väntar</translation>
    </message>
    <message id="marking.noFreeTag">
        <source>No free tag could be drawn for this object ID</source>
        <translation>Ingen ledig tagg kunde dras för detta objekt-ID</translation>
    </message>
    <message id="marking.deleteFailed">
        <source>The marking could not be deleted</source>
        <translation>Märkningen kunde inte tas bort</translation>
    </message>
    <message id="harvestObject.back">
        <source>Back to harvest objects</source>
        <translation>Tillbaka till skördeobjekt</translation>
    </message>
    <message id="harvestObject.search">
        <source>Search by name or contract...</source>
        <translation>Sök på namn eller kontrakt…</translation>
    </message>
    <message id="harvestObject.entire">
        <source>Entire harvest object</source>
        <translation>Hela skördeobjektet</translation>
    </message>
    <message id="harvestObject.select">
        <source>Select Harvest Object</source>
        <translation>Välj skördeobjekt</translation>
    </message>
    <message id="harvestObject.close">
        <source>Close harvest object</source>
        <translation>Stäng skördeobjekt</translation>
    </message>
    <message id="harvestObject.noStems">
        <source>No stems found</source>
        <translation>Inga stammar hittades</translation>
    </message>
    <message id="harvestObject.noneSelected">
        <source>No Harvest Object Selected</source>
        <translation>Inget skördat objekt valt</translation>
    </message>
    <message id="harvestObject.selectPrompt">
        <source>Select a harvest object to view its data and map.</source>
        <translation>Välj ett skördat objekt för att se dess data och karta.</translation>
    </message>
    <message id="harvestObject.selectObject">
        <source>Select Harvest Object</source>
        <translation>Välj skördat objekt</translation>
    </message>
    <message id="harvestObject.selectSubObject">
        <source>Select Subobject</source>
        <translation>Välj delobjekt</translation>
    </message>
    <message id="harvestObject.loadFailed">
        <source>Failed to load harvest objects</source>
        <translation>Kunde inte hämta skördade objekt</translation>
    </message>
    <message id="harvestObject.none">
        <source>No harvest objects available</source>
        <translation>Inga skördade objekt finns</translation>
    </message>
    <message id="harvestObject.importHint">
        <source>Import an HPR file to get started.</source>
        <translation>Importera en HPR-fil för att komma igång.</translation>
    </message>
    <message id="harvestObject.machines">
        <source>Machines</source>
        <translation>Maskiner</translation>
    </message>
    <message id="harvestObject.machineKey">
        <source>Machine key</source>
        <translation>Maskinnyckel</translation>
    </message>
    <message id="harvestObject.machineId">
        <source>Machine ID</source>
        <translation>Maskin-ID</translation>
    </message>
    <message id="harvestObject.objectName">
        <source>Object name</source>
        <translation>Objektnamn</translation>
    </message>
    <message id="harvestObject.objectUserId">
        <source>Object user ID</source>
        <translation>Objektets användar-ID</translation>
    </message>
    <message id="harvestObject.subObject">
        <source>Sub-object</source>
        <translation>Delobjekt</translation>
    </message>
    <message id="harvestObject.subObjectUserId">
        <source>Sub-object user ID</source>
        <translation>Delobjektets användar-ID</translation>
    </message>
    <message id="harvestObject.subObjectCount">
        <source>%1 subobjects</source>
        <extracomment>%1 = {count}</extracomment>
        <translation>%1 delobjekt</translation>
    </message>
    <message id="harvestObject.subObjects" numerus="yes">
        <source>%n subobjects</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n delobjekt</numerusform>
            <numerusform>%n delobjekt</numerusform>
        </translation>
    </message>
    <message id="harvestObject.signedOut">
        <source>Cannot select a harvest object while signed out</source>
        <translation>Kan inte välja skördeobjekt när maskinen är utloggad</translation>
    </message>
    <message id="harvestObject.stemsFailed">
        <source>The stems of this object could not be read</source>
        <translation>Objektets stammar kunde inte läsas</translation>
    </message>
    <message id="support.callUs">
        <source>Call us on %1</source>
        <extracomment>%1 = {number}, the support telephone number</extracomment>
        <translation>Ring oss på %1</translation>
    </message>
    <message id="support.website">
        <source>Support Website</source>
        <translation>Supportwebbplats</translation>
    </message>
    <message id="support.remote">
        <source>Remote Support</source>
        <translation>Fjärrsupport</translation>
    </message>
    <message id="support.notSetUp">
        <source>No support contact has been set up on this machine.</source>
        <translation>Ingen supportkontakt har angetts på den här maskinen.</translation>
    </message>
    <message id="printer.printError">
        <source>Print Error: %1</source>
        <extracomment>%1 = {message}</extracomment>
        <translation>Utskriftsfel: %1</translation>
    </message>
    <message id="printer.printCompleted">
        <source>Print Completed %1 : %2</source>
        <extracomment>%1 = {row1}, %2 = {row2}</extracomment>
        <translation>Print Completed %1 : %2</translation>
    </message>
    <message id="printer.headHome">
        <source>home</source>
        <translation>hemma</translation>
    </message>
    <message id="printer.headOut">
        <source>out</source>
        <translation>ute</translation>
    </message>
    <message id="printer.layerFilter">
        <source>Layer Filter</source>
        <translation>Lagerfilter</translation>
    </message>
    <message id="printer.logTitle">
        <source>Log</source>
        <translation>Logg</translation>
    </message>
    <message id="printer.radiatorOn">
        <source>Activate Radiator</source>
        <translation>Slå på värmaren</translation>
    </message>
    <message id="printer.radiatorOff">
        <source>Deactivate Radiator</source>
        <translation>Stäng av värmaren</translation>
    </message>
    <message id="printer.powerPlaneOn">
        <source>Enable powerplane</source>
        <translation>Slå på strömmen</translation>
    </message>
    <message id="printer.powerPlaneOff">
        <source>Disable powerplane</source>
        <translation>Stäng av strömmen</translation>
    </message>
    <message id="printer.moveHeadIn">
        <source>Move head in</source>
        <translation>Dra in huvudet</translation>
    </message>
    <message id="printer.moveHeadOut">
        <source>Move Head out</source>
        <translation>Kör ut huvudet</translation>
    </message>
    <message id="printer.restart">
        <source>Restart system</source>
        <translation>Starta om systemet</translation>
    </message>
    <message id="printer.miniView">
        <source>Mini view</source>
        <translation>Litet läge</translation>
    </message>
    <message id="printer.connect">
        <source>Connect</source>
        <translation>Anslut</translation>
    </message>
    <message id="printer.connected">
        <source>Connected</source>
        <translation>Ansluten</translation>
    </message>
    <message id="printer.notConnected">
        <source>Not connected</source>
        <translation>Inte ansluten</translation>
    </message>
    <message id="printer.contractor">
        <source>Contractor</source>
        <translation>Entreprenör</translation>
    </message>
    <message id="language.title">
        <source>Language</source>
        <translation>Språk</translation>
    </message>
    <message id="language.appliesImmediately">
        <source>Applies immediately and is remembered.</source>
        <translation>Gäller direkt och sparas.</translation>
    </message>
    <message id="language.followDevice">
        <source>Follow the device</source>
        <translation>Följ enheten</translation>
    </message>
    <message id="language.swedish">
        <source>Swedish</source>
        <translation>Svenska</translation>
    </message>
    <message id="language.english">
        <source>English</source>
        <translation>Engelska</translation>
    </message>
    <message id="lightweight.title">
        <source>Lightweight mode</source>
        <translation>Lättviktsläge</translation>
    </message>
    <message id="lightweight.appliesImmediately">
        <source>Applies immediately and is remembered.</source>
        <translation>Gäller direkt och sparas.</translation>
    </message>
    <message id="lightweight.toggle">
        <source>Draw as little as possible</source>
        <translation>Rita så lite som möjligt</translation>
    </message>
    <message id="lightweight.description">
        <source>For computers without a graphics card: no shadows, no ripple on a press, no page transitions, and the map follows the machine in jumps instead of all the time.</source>
        <translation>För datorer utan grafikkort: inga skuggor, ingen ripple vid tryck, inga sidövergångar, och kartan följer maskinen i hopp i stället för hela tiden.</translation>
    </message>
    <message id="settingProposal.title">
        <source>Support has requested a change</source>
        <translation>Supporten vill ändra en inställning</translation>
    </message>
    <message id="settingProposal.titleMany" numerus="yes">
        <source>Support wants to change %n settings</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>Supporten vill ändra en inställning</numerusform>
            <numerusform>Supporten vill ändra %n inställningar</numerusform>
        </translation>
    </message>
    <message id="settingProposal.body">
        <source>%1: %2 -&gt; %3</source>
        <extracomment>%1 = {name}, %2 = {from}, %3 = {to}</extracomment>
        <translation>%1: %2 -&gt; %3</translation>
    </message>
    <message id="printerSetting.font">
        <source>Font</source>
        <translation>Teckensnitt</translation>
    </message>
    <message id="printerSetting.fontHelp">
        <source>Which font, and with it which size, is printed.</source>
        <translation>Vilket teckensnitt, och därmed vilken storlek, som skrivs.</translation>
    </message>
    <message id="printerSetting.boldLevel">
        <source>Drop level</source>
        <translation>Droppnivå</translation>
    </message>
    <message id="printerSetting.boldLevelHelp">
        <source>How much ink is laid on. Raise it if the print is too faint, lower it if it smears.</source>
        <translation>Hur mycket bläck som läggs på. Höj den om trycket blir för svagt, sänk om det smetar.</translation>
    </message>
    <message id="printerSetting.spaceWidth">
        <source>Space width</source>
        <translation>Bredd på mellanrum</translation>
    </message>
    <message id="printerSetting.spaceWidthHelp">
        <source>The distance between the characters.</source>
        <translation>Avståndet mellan tecknen.</translation>
    </message>
    <message id="printerSetting.printSpeed">
        <source>Print speed</source>
        <translation>Utskriftshastighet</translation>
    </message>
    <message id="printerSetting.printSpeedHelp">
        <source>How fast the head prints. Too high gives blurred characters, too low lets the print smear.</source>
        <translation>Hur fort huvudet skriver. För högt ger otydliga tecken, för lågt gör att trycket hinner smeta.</translation>
    </message>
    <message id="printerSetting.tiltHead">
        <source>Head tilt</source>
        <translation>Huvudets lutning</translation>
    </message>
    <message id="printerSetting.tiltHeadHelp">
        <source>How much the print head is tilted.</source>
        <translation>Hur mycket skrivhuvudet lutas.</translation>
    </message>
    <message id="printerSetting.columnWidth">
        <source>Column width</source>
        <translation>Kolumnbredd</translation>
    </message>
    <message id="printerSetting.columnWidthHelp">
        <source>How wide a column is, which decides how much fits.</source>
        <translation>Hur bred en kolumn är, vilket avgör hur mycket som ryms.</translation>
    </message>
    <message id="printerSetting.pixelWidth">
        <source>Dot width</source>
        <translation>Punktbredd</translation>
    </message>
    <message id="printerSetting.pixelWidthHelp">
        <source>How wide each dot of a character is.</source>
        <translation>Hur bred varje punkt i tecknet blir.</translation>
    </message>
    <message id="printerSetting.autoIncrementId">
        <source>Step the serial number automatically</source>
        <translation>Stega löpnumret automatiskt</translation>
    </message>
    <message id="printerSetting.autoIncrementIdHelp">
        <source>When on, the serial number counts up after every print. When off, the same number is printed until someone changes it by hand.</source>
        <translation>När den är på räknas löpnumret upp efter varje utskrift. Är den av skrivs samma nummer tills någon ändrar det för hand.</translation>
    </message>
    <message id="printerSetting.moveHeadStepMs">
        <source>Time per step when the head is run several times</source>
        <translation>Tid per steg när huvudet körs flera gånger</translation>
    </message>
    <message id="printerSetting.moveHeadStepMsHelp">
        <source>How long the head has to go out or in when the button that runs the head several times is used. Raise it if the head does not reach all the way.</source>
        <translation>Hur länge huvudet får på sig att gå ut eller in när knappen för att köra huvudet flera gånger används. Öka om huvudet inte hinner ända fram.</translation>
    </message>
    <message id="printerSetting.moveHeadCount">
        <source>Times the head is run out and in</source>
        <translation>Antal gånger huvudet körs ut och in</translation>
    </message>
    <message id="printerSetting.moveHeadCountHelp">
        <source>How many times the button that runs the head several times runs it out and back.</source>
        <translation>Hur många gånger knappen för att köra huvudet flera gånger kör det ut och tillbaka.</translation>
    </message>
    <message id="printerSetting.pressureActive">
        <source>Pressure sensor active</source>
        <translation>Tryckgivare aktiv</translation>
    </message>
    <message id="printerSetting.pressureActiveHelp">
        <source>When on, the printer waits for the pressure sensor before it prints. If the sensor is broken or disconnected, the printer prints nothing until this is turned off.</source>
        <translation>När den är på väntar skrivaren på tryckgivaren innan den skriver. Är givaren trasig eller urkopplad skriver skrivaren inget förrän den här stängs av.</translation>
    </message>
    <message id="printerSetting.unitMs">
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message id="printerSetting.unitTimes">
        <source>times</source>
        <translation>gånger</translation>
    </message>
    <message id="settingProposal.yes">
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message id="settingProposal.no">
        <source>No</source>
        <translation>Nej</translation>
    </message>
    <message id="settingProposal.accept">
        <source>Accept</source>
        <translation>Godkänn</translation>
    </message>
    <message id="settingProposal.decline">
        <source>Decline</source>
        <translation>Avböj</translation>
    </message>
    <message id="settingProposal.accepted">
        <source>Change applied</source>
        <translation>Ändringen är gjord</translation>
    </message>
    <message id="settingProposal.declined">
        <source>Change declined</source>
        <translation>Ändringen avböjd</translation>
    </message>
    <message id="settingProposal.invalid">
        <source>The requested value is not one this setting allows, so it cannot be applied.</source>
        <translation>Det begärda värdet är inte tillåtet för den här inställningen, så det går inte att använda.</translation>
    </message>
    <message id="settingProposal.pending">
        <source>%1 waiting</source>
        <extracomment>%1 = {count}</extracomment>
        <translation>%1 väntar</translation>
    </message>
    <message id="settingProposal.acceptAll">
        <source>Approve all</source>
        <translation>Godkänn alla</translation>
    </message>
    <message id="settingProposal.declineAll">
        <source>Decline all</source>
        <translation>Avböj alla</translation>
    </message>
    <message id="settingProposal.waitingCount" numerus="yes">
        <source>%n requests waiting</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n begäran väntar</numerusform>
            <numerusform>%n begäranden väntar</numerusform>
        </translation>
    </message>
    <message id="gps.title">
        <source>GPS settings</source>
        <translation>GPS-inställningar</translation>
    </message>
    <message id="gps.selectPort">
        <source>Select port</source>
        <translation>Välj port</translation>
    </message>
    <message id="gps.baudRate">
        <source>Baud rate</source>
        <translation>Baudhastighet</translation>
    </message>
    <message id="gps.auto">
        <source>Auto</source>
        <translation>Automatiskt</translation>
    </message>
    <message id="gps.connect">
        <source>Connect</source>
        <translation>Anslut</translation>
    </message>
    <message id="gps.connecting">
        <source>Connecting</source>
        <translation>Ansluter</translation>
    </message>
    <message id="gps.disconnect">
        <source>Disconnect</source>
        <translation>Koppla ifrån</translation>
    </message>
    <message id="gps.showPositions">
        <source>Show positions</source>
        <translation>Visa positioner</translation>
    </message>
    <message id="gps.positions">
        <source>Positions</source>
        <translation>Positioner</translation>
    </message>
    <message id="gps.fixNone">
        <source>No fix</source>
        <translation>Ingen fix</translation>
    </message>
    <message id="gps.fixGps">
        <source>GPS fix</source>
        <translation>GPS-fix</translation>
    </message>
    <message id="gps.fixDifferential">
        <source>Differential fix</source>
        <translation>Differentiell fix</translation>
    </message>
    <message id="gps.fixNotApplicable">
        <source>Not applicable</source>
        <translation>Ej tillämpligt</translation>
    </message>
    <message id="gps.fixRtkFixed">
        <source>RTK fixed</source>
        <translation>RTK låst</translation>
    </message>
    <message id="gps.fixRtkFloat">
        <source>RTK float</source>
        <translation>RTK flytande</translation>
    </message>
    <message id="gps.fixDeadReckoning">
        <source>Dead reckoning</source>
        <translation>Död räkning</translation>
    </message>
    <message id="gps.pausePositions">
        <source>Pause the GPS position</source>
        <translation>Pausa GPS-positionen</translation>
    </message>
    <message id="gps.resumePositions">
        <source>Resume the GPS position</source>
        <translation>Återuppta GPS-positionen</translation>
    </message>
    <message id="gps.parserError">
        <source>Error: %1</source>
        <extracomment>%1 = {message}</extracomment>
        <translation>Fel: %1</translation>
    </message>
    <message id="gps.parserFixed">
        <source>Position fixed</source>
        <translation>Position fastställd</translation>
    </message>
    <message id="gps.parserWaiting">
        <source>Waiting for fix</source>
        <translation>Väntar på fix</translation>
    </message>
    <message id="gps.parserNoData">
        <source>No data</source>
        <translation>Ingen data</translation>
    </message>
    <message id="gps.mirror.dialogTitle">
        <source>Virtual ports and GPS mirror</source>
        <translation>Virtuella portar och gps-spegling</translation>
    </message>
    <message id="gps.mirror.intro">
        <source>A port pair is a virtual cable: what is written into one end comes out of the other. The GPS mirror copies the signal to the pairs that have a role. Pairs you do not touch are left as they are.</source>
        <translation>Ett portpar är en virtuell kabel: det som skrivs i den ena änden kommer ut i den andra. Gps-speglingen kopierar signalen till de par som har en uppgift. Par du inte rör lämnas som de är.</translation>
    </message>
    <message id="gps.mirror.pairsHeading">
        <source>Port pairs (com0com)</source>
        <translation>Portpar (com0com)</translation>
    </message>
    <message id="gps.mirror.pairsHeadingLinux">
        <source>Port pairs (virtual cables)</source>
        <translation>Portpar (virtuella kablar)</translation>
    </message>
    <message id="gps.mirror.addPair">
        <source>Add pair</source>
        <translation>Lägg till par</translation>
    </message>
    <message id="gps.mirror.noPairs">
        <source>No port pairs yet.</source>
        <translation>Inga portpar ännu.</translation>
    </message>
    <message id="gps.mirror.pairLabel">
        <source>Pair %1</source>
        <extracomment>%1 = {index}</extracomment>
        <translation>Par %1</translation>
    </message>
    <message id="gps.mirror.newPair">
        <source>New</source>
        <translation>Nytt</translation>
    </message>
    <message id="gps.mirror.aSideLabel">
        <source>End A</source>
        <translation>A-änden</translation>
    </message>
    <message id="gps.mirror.bSideLabel">
        <source>End B</source>
        <translation>B-änden</translation>
    </message>
    <message id="gps.mirror.hiddenEnd">
        <source>%1 (hidden)</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 (dold)</translation>
    </message>
    <message id="gps.mirror.defaultHiddenEnd">
        <source>Default (hidden)</source>
        <translation>Standard (dold)</translation>
    </message>
    <message id="gps.mirror.portUsedByOtherPair">
        <source>%1 (used by another pair)</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>%1 (används av ett annat par)</translation>
    </message>
    <message id="gps.mirror.portInUse">
        <source>%1 (in use)</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>%1 (upptagen)</translation>
    </message>
    <message id="gps.mirror.portReserved">
        <source>%1 (taken, not plugged in)</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>%1 (upptagen, ej inkopplad)</translation>
    </message>
    <message id="gps.mirror.roleLabel">
        <source>Role</source>
        <translation>Uppgift</translation>
    </message>
    <message id="gps.mirror.roleNone">
        <source>Not mirrored</source>
        <translation>Ingen spegling</translation>
    </message>
    <message id="gps.mirror.roleMap">
        <source>Map program</source>
        <translation>Kartprogram</translation>
    </message>
    <message id="gps.mirror.roleApp">
        <source>Quorvane</source>
        <translation>Quorvane</translation>
    </message>
    <message id="gps.mirror.removePair">
        <source>Remove pair</source>
        <translation>Ta bort paret</translation>
    </message>
    <message id="gps.mirror.willBeRemoved">
        <source>%1 ⟷ %2 will be removed</source>
        <extracomment>%1 = {a}, %2 = {b}</extracomment>
        <translation>%1 ⟷ %2 tas bort</translation>
    </message>
    <message id="gps.mirror.undo">
        <source>Undo</source>
        <translation>Ångra</translation>
    </message>
    <message id="gps.mirror.mirrorHeading">
        <source>GPS mirror</source>
        <translation>Gps-spegling</translation>
    </message>
    <message id="gps.mirror.noRoles">
        <source>No pair has a role, so nothing is mirrored. Give a pair the role Map program or Quorvane to mirror.</source>
        <translation>Inget par har en uppgift, så ingenting speglas. Ge ett par uppgiften Kartprogram eller Quorvane för att spegla.</translation>
    </message>
    <message id="gps.mirror.sourceLabel">
        <source>GPS port (the one mirrored)</source>
        <translation>Gps-porten (den som speglas)</translation>
    </message>
    <message id="gps.mirror.searchAutomatically">
        <source>Search automatically</source>
        <translation>Sök automatiskt</translation>
    </message>
    <message id="gps.mirror.sourceCurrent">
        <source>%1 (current)</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>%1 (nuvarande)</translation>
    </message>
    <message id="gps.mirror.sourceBusyPrinter">
        <source>%1 (used by the printer)</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>%1 (upptagen av skrivaren)</translation>
    </message>
    <message id="gps.mirror.changesHeading">
        <source>What will be done</source>
        <translation>Det här görs</translation>
    </message>
    <message id="gps.mirror.changeNewPair">
        <source>New pair: %1 ⟷ %2</source>
        <extracomment>%1 = {a}, %2 = {b}</extracomment>
        <translation>Nytt par: %1 ⟷ %2</translation>
    </message>
    <message id="gps.mirror.changeRemovePair">
        <source>Pair %1 (%2 ⟷ %3) is removed</source>
        <extracomment>%1 = {index}, %2 = {a}, %3 = {b}</extracomment>
        <translation>Par %1 (%2 ⟷ %3) tas bort</translation>
    </message>
    <message id="gps.mirror.changeRename">
        <source>Pair %1: %2 is renamed to %3</source>
        <extracomment>%1 = {index}, %2 = {from}, %3 = {to}</extracomment>
        <translation>Par %1: %2 byter namn till %3</translation>
    </message>
    <message id="gps.mirror.changeMirrorOff">
        <source>The mirror is turned off</source>
        <translation>Speglingen stängs av</translation>
    </message>
    <message id="gps.mirror.changeMirror">
        <source>The mirror reads %1 and copies to %2</source>
        <extracomment>%1 = {source}, %2 = {copies}</extracomment>
        <translation>Speglingen läser %1 och kopierar till %2</translation>
    </message>
    <message id="gps.mirror.anyAnsweringPort">
        <source>whichever port answers</source>
        <translation>den port som svarar</translation>
    </message>
    <message id="gps.mirror.and">
        <source>and</source>
        <translation>och</translation>
    </message>
    <message id="gps.mirror.problemPairMissing">
        <source>Pair %1 does not exist.</source>
        <extracomment>%1 = {index}</extracomment>
        <translation>Par %1 finns inte.</translation>
    </message>
    <message id="gps.mirror.problemPairChangedAndRemoved">
        <source>Pair %1 is both changed and removed.</source>
        <extracomment>%1 = {index}</extracomment>
        <translation>Par %1 både ändras och tas bort.</translation>
    </message>
    <message id="gps.mirror.problemInvalidName">
        <source>"%1" is not a port name that can be used.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>"%1" är inget portnamn som går att använda.</translation>
    </message>
    <message id="gps.mirror.problemNameTwice">
        <source>%1 is used twice.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 används två gånger.</translation>
    </message>
    <message id="gps.mirror.problemNoCopies">
        <source>The mirror has no copies.</source>
        <translation>Speglingen har inga kopior.</translation>
    </message>
    <message id="gps.mirror.problemReadSideTwice">
        <source>%1 is chosen for two copies.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 är vald för två kopior.</translation>
    </message>
    <message id="gps.mirror.problemReadSideNoPair">
        <source>%1 is not one end of any port pair.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 är inte ena änden av något portpar.</translation>
    </message>
    <message id="gps.mirror.problemReadsOwnCopy">
        <source>The mirror cannot read from its own copy.</source>
        <translation>Speglingen kan inte läsa från sin egen kopia.</translation>
    </message>
    <message id="gps.mirror.problemNoNamedEnd">
        <source>%1: give one end a COM name for the program to open.</source>
        <extracomment>%1 = {pair}</extracomment>
        <translation>%1: ge en av ändarna ett COM-namn som programmet kan öppna.</translation>
    </message>
    <message id="gps.mirror.problemNoNamedEndLinux">
        <source>%1: give one end a port name for the program to open.</source>
        <extracomment>%1 = {pair}</extracomment>
        <translation>%1: ge en av ändarna ett portnamn som programmet kan öppna.</translation>
    </message>
    <message id="gps.mirror.problemNoHiddenEnd">
        <source>%1: leave one end hidden - that is the one the mirror writes into.</source>
        <extracomment>%1 = {pair}</extracomment>
        <translation>%1: lämna en av ändarna dold - det är den speglingen skriver i.</translation>
    </message>
    <message id="gps.mirror.driverSignatureRefused">
        <source>com0com's driver is not running: Windows does not accept its signature (problem code 52). No virtual port on this computer works until that is fixed - not the existing ones either. In Device Manager, try another com0com driver package (Update driver → Browse → Let me pick), or check Memory Integrity, Secure Boot and any code integrity policy.</source>
        <translation>com0coms drivrutin körs inte: Windows godkänner inte dess signatur (felkod 52). Inga virtuella portar på datorn fungerar förrän det är löst – inte heller de som redan finns. Prova i Enhetshanteraren ett annat com0com-drivrutinspaket (Uppdatera drivrutin → Bläddra → Låt mig välja), eller kontrollera Minnesintegritet, Secure Boot och eventuell kodintegritetspolicy.</translation>
    </message>
    <message id="gps.mirror.driverNotRunning">
        <source>com0com's driver is not running (problem code %1). No virtual port on this computer works until that is fixed. Device Manager shows more under "com0com - serial port emulators".</source>
        <extracomment>%1 = {code}</extracomment>
        <translation>com0coms drivrutin körs inte (felkod %1). Inga virtuella portar på datorn fungerar förrän det är löst. Enhetshanteraren visar mer under "com0com - serial port emulators".</translation>
    </message>
    <message id="gps.mirror.warnPortInUse">
        <source>%1 is already in use by something else in the computer. Two devices with the same name collide.</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>%1 används redan av något annat i datorn. Två enheter med samma namn krockar.</translation>
    </message>
    <message id="gps.mirror.warnPortReserved">
        <source>%1 is given to a device that is not plugged in. When it is plugged in again, the two collide.</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>%1 är tilldelad en enhet som inte är inkopplad. När den kopplas in igen krockar de.</translation>
    </message>
    <message id="gps.mirror.preparing">
        <source>Preparing…</source>
        <translation>Förbereder…</translation>
    </message>
    <message id="gps.mirror.searching">
        <source>Looking for the GPS signal…</source>
        <translation>Letar efter gps-signalen…</translation>
    </message>
    <message id="gps.mirror.searchingOn">
        <source>Looking for the GPS signal… (%1, %2 baud)</source>
        <extracomment>%1 = {port}, %2 = {baud}</extracomment>
        <translation>Letar efter gps-signalen… (%1, %2 baud)</translation>
    </message>
    <message id="gps.mirror.noDataOn">
        <source>No GPS data on %1. If the map program is running it holds the port - close it and try again.</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>Ingen gps-data på %1. Om kartprogrammet är igång håller det porten - stäng det och försök igen.</translation>
    </message>
    <message id="gps.mirror.noDataAny">
        <source>No port answered with GPS data. If the map program is running it holds the port - close it and try again.</source>
        <translation>Ingen port svarade med gps-data. Om kartprogrammet är igång håller det porten - stäng det och försök igen.</translation>
    </message>
    <message id="gps.mirror.gpsFoundApprove">
        <source>GPS on %1 (%2 baud). Approve the administrator prompt…</source>
        <extracomment>%1 = {port}, %2 = {baud}</extracomment>
        <translation>Gps på %1 (%2 baud). Godkänn administratörsfrågan…</translation>
    </message>
    <message id="gps.mirror.approve">
        <source>Approve the administrator prompt…</source>
        <translation>Godkänn administratörsfrågan…</translation>
    </message>
    <message id="gps.mirror.done">
        <source>Done.</source>
        <translation>Klart.</translation>
    </message>
    <message id="gps.mirror.setMapTo">
        <source>Set the map program to %1.</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>Ställ in kartprogrammet på %1.</translation>
    </message>
    <message id="gps.mirror.appReads">
        <source>This program reads %1.</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>Det här programmet läser %1.</translation>
    </message>
    <message id="gps.mirror.applyFailed">
        <source>The changes could not be made.</source>
        <translation>Ändringarna kunde inte göras.</translation>
    </message>
    <message id="gps.mirror.setupTimedOut" numerus="yes">
        <source>The set-up program did not end within %n minutes. The dialog no longer waits for it; it may still make its changes, so look again before you retry.</source>
        <extracomment>%n = {minutes}</extracomment>
        <translation>
            <numerusform>Inställningsprogrammet blev inte klart inom %n minut. Dialogen väntar inte längre på det; det kan ännu göra sina ändringar, så kontrollera innan du försöker igen.</numerusform>
            <numerusform>Inställningsprogrammet blev inte klart inom %n minuter. Dialogen väntar inte längre på det; det kan ännu göra sina ändringar, så kontrollera innan du försöker igen.</numerusform>
        </translation>
    </message>
    <message id="gps.mirror.somethingWentWrong">
        <source>Something went wrong: %1</source>
        <extracomment>%1 = {error}</extracomment>
        <translation>Något gick fel: %1</translation>
    </message>
    <message id="gps.mirror.programMissing">
        <source>Cannot find %1. Reinstall the program.</source>
        <extracomment>%1 = {path}</extracomment>
        <translation>Hittar inte %1. Installera om programmet.</translation>
    </message>
    <message id="gps.mirror.adminRequired">
        <source>Administrator rights are required. Nothing was changed.</source>
        <translation>Administratörsbehörighet krävs. Inget ändrades.</translation>
    </message>
    <message id="gps.mirror.details">
        <source>Details</source>
        <translation>Detaljer</translation>
    </message>
    <message id="gps.mirror.apply">
        <source>Apply</source>
        <translation>Verkställ</translation>
    </message>
    <message id="gps.mirror.notSetUp">
        <source>The GPS mirror is not set up on this computer.</source>
        <translation>Gps-speglingen är inte uppsatt på den här datorn.</translation>
    </message>
    <message id="gps.mirror.manage">
        <source>Ports and mirror</source>
        <translation>Portar och spegling</translation>
    </message>
    <message id="gps.mirror.panelSourceHeading">
        <source>Port to mirror</source>
        <translation>Port att spegla</translation>
    </message>
    <message id="gps.mirror.panelSourceHelp">
        <source>The port the machine's GPS comes out on. The map program and this program each read a copy of it.</source>
        <translation>Den port maskinens gps kommer ut på. Kartprogrammet och det här programmet läser var sin kopia av den.</translation>
    </message>
    <message id="gps.mirror.savedRestart">
        <source>Saved. The change takes effect after the computer is restarted.</source>
        <translation>Sparat. Ändringen gäller efter att datorn startats om.</translation>
    </message>
    <message id="gps.mirror.couldNotSave">
        <source>Could not save %1: %2</source>
        <extracomment>%1 = {path}, %2 = {error}</extracomment>
        <translation>Kunde inte spara %1: %2</translation>
    </message>
    <message id="map.layerMachineToStem">
        <source>Machine to Stem</source>
        <translation>Maskin till stam</translation>
    </message>
    <message id="map.layerMachineTrack">
        <source>Machine Track</source>
        <translation>Maskinspår</translation>
    </message>
    <message id="map.layerStems">
        <source>Stems</source>
        <translation>Stammar</translation>
    </message>
    <message id="map.layerMachineMarkings">
        <source>Machine Markings</source>
        <translation>Maskinens märkningar</translation>
    </message>
    <message id="map.layerUniqueLogs">
        <source>Unique Logs</source>
        <translation>Unika stockar</translation>
    </message>
    <message id="map.layerLogsDistribution">
        <source>Logs Distribution</source>
        <translation>Stockfördelning</translation>
    </message>
    <message id="map.layerEstimatedPiles">
        <source>Estimated piles</source>
        <translation>Uppskattade högar</translation>
    </message>
    <message id="map.layerForwarderTrack">
        <source>Forwarder track</source>
        <translation>Skotarens körspår</translation>
    </message>
    <message id="map.pileTooltip" numerus="yes">
        <source>%n logs, ≈ %1 m³</source>
        <extracomment>%n = {count}, %1 = {volume}</extracomment>
        <translation>
            <numerusform>%n stock, ≈ %1 m³</numerusform>
            <numerusform>%n stockar, ≈ %1 m³</numerusform>
        </translation>
    </message>
    <message id="map.pileProductLine">
        <source>%1: %2, ≈ %3 m³</source>
        <extracomment>%1 = {name}, %2 = {count}, %3 = {volume}</extracomment>
        <translation>%1: %2 st, ≈ %3 m³</translation>
    </message>
    <message id="map.pileEstimated">
        <source>Estimated position on the harvester's track, worked out from where the trees were felled</source>
        <translation>Uppskattad plats på skördarens spår, räknad från var träden fälldes</translation>
    </message>
    <message id="map.pileUnclassified">
        <source>Unclassified</source>
        <translation>Oklassat</translation>
    </message>
    <message id="map.location">
        <source>Location: </source>
        <translation>Position: </translation>
    </message>
    <message id="map.centerMapHere">
        <source>Center Map Here</source>
        <translation>Centrera kartan här</translation>
    </message>
    <message id="map.setCurrentLocation">
        <source>Set as current location</source>
        <translation>Sätt som nuvarande position</translation>
    </message>
    <message id="map.zoomIn">
        <source>Zoom in</source>
        <translation>Zooma in</translation>
    </message>
    <message id="map.zoomOut">
        <source>Zoom out</source>
        <translation>Zooma ut</translation>
    </message>
    <message id="map.followMachine">
        <source>Follow the machine</source>
        <translation>Följ maskinen</translation>
    </message>
    <message id="map.stopFollowingMachine">
        <source>Stop following the machine</source>
        <translation>Sluta följa maskinen</translation>
    </message>
    <message id="map.noMachinePosition">
        <source>No position from the GPS yet</source>
        <translation>Ingen position från GPS:en än</translation>
    </message>
    <message id="map.trackPosition">
        <source>Track Position</source>
        <translation>Följ positionen</translation>
    </message>
    <message id="map.tiles.layers">
        <source>Layers</source>
        <translation>Lager</translation>
    </message>
    <message id="map.tiles.aerialSweden">
        <source>Aerial photo (Sweden)</source>
        <translation>Flygfoto (Sverige)</translation>
    </message>
    <message id="map.tiles.aerialGermany">
        <source>Aerial photo (Germany)</source>
        <translation>Flygfoto (Tyskland)</translation>
    </message>
    <message id="map.tiles.default">
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message id="map.tiles.blackout">
        <source>Blackout</source>
        <translation>Svart</translation>
    </message>
    <message id="map.tiles.overlay.natureValues">
        <source>Key habitats &amp; nature values</source>
        <translation>Nyckelbiotoper &amp; naturvärden</translation>
    </message>
    <message id="map.tiles.overlay.swampForest">
        <source>Swamp forest</source>
        <translation>Sumpskog</translation>
    </message>
    <message id="map.tiles.overlay.fellingNotices">
        <source>Felling notifications</source>
        <translation>Avverkningsanmälningar</translation>
    </message>
    <message id="map.tiles.overlay.fellingsDone">
        <source>Completed fellings</source>
        <translation>Utförda avverkningar</translation>
    </message>
    <message id="map.tiles.overlay.hillshade">
        <source>Hillshade</source>
        <translation>Terrängskuggning</translation>
    </message>
    <message id="map.tiles.overlay.slope">
        <source>Slope (yellow &gt;10°, orange &gt;20°, red &gt;30°)</source>
        <translation>Lutning (gul &gt;10°, orange &gt;20°, röd &gt;30°)</translation>
    </message>
    <message id="map.tiles.noCoverage">
        <source>No aerial photo covers this place</source>
        <translation>Inget flygfoto täcker den här platsen</translation>
    </message>
    <message id="uniqueLog.cardsOff">
        <source>Log cards: off</source>
        <translation>Stockkort: av</translation>
    </message>
    <message id="uniqueLog.cardsTwoAtPiles">
        <source>Log cards: two by the piles</source>
        <translation>Stockkort: två vid högarna</translation>
    </message>
    <message id="uniqueLog.cardsFourAtPiles">
        <source>Log cards: four by the piles</source>
        <translation>Stockkort: fyra vid högarna</translation>
    </message>
    <message id="uniqueLog.cardsFourAtBottom">
        <source>Log cards: four along the bottom</source>
        <translation>Stockkort: fyra längst ner</translation>
    </message>
    <message id="uniqueLog.pile">
        <source>Pile</source>
        <translation>Hög</translation>
    </message>
    <message id="uniqueLog.pileHint">
        <source>Distance to the pile the log most likely lies in. Where the pile is, is an estimate.</source>
        <translation>Avstånd till högen där stocken troligen ligger. Högens läge är en uppskattning.</translation>
    </message>
    <message id="uniqueLog.markerLength">
        <source>Length: %1</source>
        <extracomment>%1 = {length}</extracomment>
        <translation>Längd: %1</translation>
    </message>
    <message id="uniqueLog.markerButt">
        <source>Butt: %1</source>
        <extracomment>%1 = {butt}</extracomment>
        <translation>Rot: %1</translation>
    </message>
    <message id="uniqueLog.markerMid">
        <source>Mid: %1</source>
        <extracomment>%1 = {mid}</extracomment>
        <translation>Mitt: %1</translation>
    </message>
    <message id="uniqueLog.markerTop">
        <source>Top: %1</source>
        <extracomment>%1 = {top}</extracomment>
        <translation>Topp: %1</translation>
    </message>
    <message id="uniqueLog.typicalHint">
        <source>Dashed outline: a typical log of the same species nearby.</source>
        <translation>Streckad kontur: en typisk stock av samma trädslag i närheten.</translation>
    </message>
    <message id="uniqueLog.long">
        <source>Long</source>
        <translation>Lång</translation>
    </message>
    <message id="uniqueLog.mediumLong">
        <source>Medium long</source>
        <translation>Medellång</translation>
    </message>
    <message id="uniqueLog.short">
        <source>Short</source>
        <translation>Kort</translation>
    </message>
    <message id="uniqueLog.thick">
        <source>thick</source>
        <translation>grov</translation>
    </message>
    <message id="uniqueLog.mediumThick">
        <source>medium thick</source>
        <translation>medelgrov</translation>
    </message>
    <message id="uniqueLog.thin">
        <source>thin</source>
        <translation>klen</translation>
    </message>
    <message id="uniqueLog.sizeBoth">
        <source>%1 and %2</source>
        <extracomment>%1 = {length}, %2 = {thickness}</extracomment>
        <translation>%1 och %2</translation>
    </message>
    <message id="uniqueLog.recognisedBy">
        <source>Recognised by</source>
        <translation>Känns igen på</translation>
    </message>
    <message id="uniqueLog.recognisedByHint">
        <source>What sets the log apart from the others. Green is easy to find, yellow doubtful, grey looks like another log.</source>
        <translation>Vad som skiljer stocken från de andra. Grön är lätt att hitta, gul tveksam, grå ser ut som en annan stock.</translation>
    </message>
    <message id="uniqueLog.margins">
        <source>By eye %1 · margin %2</source>
        <extracomment>%1 = {eye}, %2 = {margin}</extracomment>
        <translation>Ögonmått %1 · marginal %2</translation>
    </message>
    <message id="uniqueLog.title">
        <source>Unique logs</source>
        <translation>Unika stockar</translation>
    </message>
    <message id="uniqueLog.distribution">
        <source>Distribution</source>
        <translation>Fördelning</translation>
    </message>
    <message id="uniqueLog.settings">
        <source>Distribution settings</source>
        <translation>Inställningar för fördelning</translation>
    </message>
    <message id="uniqueLog.radius">
        <source>Radius (m)</source>
        <translation>Radie (m)</translation>
    </message>
    <message id="uniqueLog.timeRange">
        <source>Time range (min)</source>
        <translation>Tidsintervall (min)</translation>
    </message>
    <message id="uniqueLog.diameterTolerance">
        <source>Diameter tolerance (mm)</source>
        <translation>Diametertolerans (mm)</translation>
    </message>
    <message id="uniqueLog.lengthTolerance">
        <source>Length tolerance (cm)</source>
        <translation>Längdtolerans (cm)</translation>
    </message>
    <message id="uniqueLog.uniqueThreshold">
        <source>Unique threshold</source>
        <translation>Tröskel för unik</translation>
    </message>
    <message id="uniqueLog.standout.alone">
        <source>The only log</source>
        <translation>Enda stocken</translation>
    </message>
    <message id="uniqueLog.standout.onlySpecies">
        <source>The only %1</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>Enda %1</translation>
    </message>
    <message id="uniqueLog.standout.onlySpeciesUnnamed">
        <source>The only one of its species</source>
        <translation>Enda av sitt trädslag</translation>
    </message>
    <message id="uniqueLog.standout.longest">
        <source>Longest · %1 m</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Längst · %1 m</translation>
    </message>
    <message id="uniqueLog.standout.shortest">
        <source>Shortest · %1 m</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Kortast · %1 m</translation>
    </message>
    <message id="uniqueLog.standout.length">
        <source>Its length · %1 m</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Längden · %1 m</translation>
    </message>
    <message id="uniqueLog.standout.thickestButt">
        <source>Thickest butt · %1 cm</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Grövst rot · %1 cm</translation>
    </message>
    <message id="uniqueLog.standout.thinnestButt">
        <source>Thinnest butt · %1 cm</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Klenast rot · %1 cm</translation>
    </message>
    <message id="uniqueLog.standout.butt">
        <source>Its butt · %1 cm</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Roten · %1 cm</translation>
    </message>
    <message id="uniqueLog.standout.thickestTop">
        <source>Thickest top · %1 cm</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Grövst topp · %1 cm</translation>
    </message>
    <message id="uniqueLog.standout.thinnestTop">
        <source>Thinnest top · %1 cm</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Klenast topp · %1 cm</translation>
    </message>
    <message id="uniqueLog.standout.top">
        <source>Its top · %1 cm</source>
        <extracomment>%1 = {value}</extracomment>
        <translation>Toppen · %1 cm</translation>
    </message>
    <message id="uniqueLog.standout.combination">
        <source>Length and thickness</source>
        <translation>Längd och grovlek</translation>
    </message>
    <message id="uniqueLog.standout.none">
        <source>Like another log</source>
        <translation>Lik en annan stock</translation>
    </message>
    <message id="forwarding.activeHint">
        <source>Tap the assortment you are marking in right now</source>
        <translation>Tryck på sortimentet du märker i just nu</translation>
    </message>
    <message id="forwarding.questionTitle">
        <source>Was that one %1?</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>Var det %1?</translation>
    </message>
    <message id="forwarding.questionHint">
        <source>Press mark again for yes - no second marking is made</source>
        <translation>Tryck märk igen för ja - ingen ny märkning görs</translation>
    </message>
    <message id="forwarding.questionYes">
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message id="forwarding.questionNo">
        <source>No</source>
        <translation>Nej</translation>
    </message>
    <message id="forwarding.dropWhichTitle">
        <source>Which assortment are you putting down?</source>
        <translation>Vilket sortiment lägger du av?</translation>
    </message>
    <message id="forwarding.dropWhichHint">
        <source>The rest stays on the load until you put it down.</source>
        <translation>Resten ligger kvar på lasset tills du lägger av det.</translation>
    </message>
    <message id="forwarding.next">
        <source>Next</source>
        <translation>Nästa</translation>
    </message>
    <message id="forwarding.assortmentLine">
        <source>%1: %2, ≈ %3 m³</source>
        <extracomment>%1 = {name}, %2 = {count}, %3 = {volume}</extracomment>
        <translation>%1: %2 st, ≈ %3 m³</translation>
    </message>
    <message id="forwarding.assortmentDown">
        <source>%1: put down</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1: avlagt</translation>
    </message>
    <message id="forwarding.newLoad">
        <source>New load</source>
        <translation>Nytt lass</translation>
    </message>
    <message id="forwarding.newLoadTitle">
        <source>New load</source>
        <translation>Nytt lass</translation>
    </message>
    <message id="forwarding.newLoadHint">
        <source>Pick the assortments you are hauling</source>
        <translation>Välj de sortiment du kör</translation>
    </message>
    <message id="forwarding.start">
        <source>Start</source>
        <translation>Starta</translation>
    </message>
    <message id="forwarding.load">
        <source>Load</source>
        <translation>Lass</translation>
    </message>
    <message id="forwarding.loadSummary" numerus="yes">
        <source>%n logs · ≈ %1 m³</source>
        <extracomment>%n = {logs}, %1 = {volume}</extracomment>
        <translation>
            <numerusform>%n stock · ≈ %1 m³</numerusform>
            <numerusform>%n stockar · ≈ %1 m³</numerusform>
        </translation>
    </message>
    <message id="forwarding.unload">
        <source>Unloaded</source>
        <translation>Lossat</translation>
    </message>
    <message id="forwarding.unloadTitle">
        <source>Unloaded - which landing?</source>
        <translation>Lossat - vilket avlägg?</translation>
    </message>
    <message id="forwarding.unloadHint">
        <source>Landings can be close together - pick the one you unloaded at, or make a new one here.</source>
        <translation>Avlägg kan ligga nära varandra - välj det du lossade på, eller skapa ett nytt här.</translation>
    </message>
    <message id="forwarding.landingDistance">
        <source>%1 · %2 m</source>
        <extracomment>%1 = {name}, %2 = {distance}</extracomment>
        <translation>%1 · %2 m</translation>
    </message>
    <message id="forwarding.landingName">
        <source>Landing %1</source>
        <extracomment>%1 = {n}</extracomment>
        <translation>Avlägg %1</translation>
    </message>
    <message id="forwarding.landingNamed">
        <source>Landing %1 · %2</source>
        <extracomment>%1 = {n}, %2 = {name}</extracomment>
        <translation>Avlägg %1 · %2</translation>
    </message>
    <message id="forwarding.landingVolume">
        <source>≈ %1 m³</source>
        <extracomment>%1 = {volume}</extracomment>
        <translation>≈ %1 m³</translation>
    </message>
    <message id="forwarding.landingContents">
        <source>What lies here</source>
        <translation>Det här ligger här</translation>
    </message>
    <message id="forwarding.landingRow" numerus="yes">
        <source>%n logs · ≈ %1 m³ · %2 marked</source>
        <extracomment>%n = {logs}, %1 = {volume}, %2 = {markings}</extracomment>
        <translation>
            <numerusform>%n st · ≈ %1 m³ · %2 märkta</numerusform>
            <numerusform>%n st · ≈ %1 m³ · %2 märkta</numerusform>
        </translation>
    </message>
    <message id="forwarding.landingTotal" numerus="yes">
        <source>In all: %n logs · ≈ %1 m³ · %2 marked</source>
        <extracomment>%n = {logs}, %1 = {volume}, %2 = {markings}</extracomment>
        <translation>
            <numerusform>Totalt: %n st · ≈ %1 m³ · %2 märkta</numerusform>
            <numerusform>Totalt: %n st · ≈ %1 m³ · %2 märkta</numerusform>
        </translation>
    </message>
    <message id="forwarding.landingUnassigned">
        <source>Markings not assigned yet: %1</source>
        <extracomment>%1 = {markings}</extracomment>
        <translation>Ej fördelade märkningar: %1</translation>
    </message>
    <message id="forwarding.landingEmpty">
        <source>Nothing unloaded here yet</source>
        <translation>Inget lossat här än</translation>
    </message>
    <message id="forwarding.landingFailed">
        <source>Could not fetch what lies here - the server is out of reach</source>
        <translation>Kunde inte hämta vad som ligger här - servern nås inte</translation>
    </message>
    <message id="forwarding.landingUnclassified">
        <source>Unclassified</source>
        <translation>Oklassat</translation>
    </message>
    <message id="forwarding.newLanding">
        <source>New landing here</source>
        <translation>Nytt avlägg här</translation>
    </message>
    <message id="forwarding.drawLanding">
        <source>Draw area</source>
        <translation>Rita yta</translation>
    </message>
    <message id="forwarding.redrawLanding">
        <source>Change area</source>
        <translation>Ändra yta</translation>
    </message>
    <message id="forwarding.drawNewLanding">
        <source>Draw a new landing</source>
        <translation>Rita ut ett nytt avlägg</translation>
    </message>
    <message id="forwarding.drawHint">
        <source>Tap the map for each corner of the landing</source>
        <translation>Tryck på kartan för varje hörn av avlägget</translation>
    </message>
    <message id="forwarding.drawHintMove">
        <source>Tap for more corners, or drag a corner to move it</source>
        <translation>Tryck för fler hörn, eller dra i ett hörn för att flytta det</translation>
    </message>
    <message id="forwarding.drawUndo">
        <source>Undo</source>
        <translation>Ångra</translation>
    </message>
    <message id="forwarding.drawClear">
        <source>Clear</source>
        <translation>Rensa</translation>
    </message>
    <message id="forwarding.drawSave">
        <source>Save</source>
        <translation>Spara</translation>
    </message>
    <message id="forwarding.deleteLanding">
        <source>Remove landing</source>
        <translation>Ta bort avlägg</translation>
    </message>
    <message id="forwarding.deleteLandingConfirm">
        <source>Remove %1?</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>Ta bort %1?</translation>
    </message>
    <message id="forwarding.deleteLandingHasTimber">
        <source>There is timber here - the landing cannot be removed</source>
        <translation>Det ligger virke här - avlägget kan inte tas bort</translation>
    </message>
    <message id="forwarding.noPosition">
        <source>No GPS position - a new landing cannot be made</source>
        <translation>Ingen GPS-position - ett nytt avlägg kan inte skapas</translation>
    </message>
    <message id="forwarding.noLandingsNearby">
        <source>No landings nearby</source>
        <translation>Inga avlägg i närheten</translation>
    </message>
    <message id="forwarding.noAssortments">
        <source>No logs synced for this object yet</source>
        <translation>Objektet har inga stockar synkade än</translation>
    </message>
    <message id="forwarding.simulateMarking">
        <source>Simulate marking</source>
        <translation>Simulera märkning</translation>
    </message>
    <message id="forwarding.simulateMarkingHint">
        <source>Local only: saves a marking here as if the printer had printed it</source>
        <translation>Bara lokalt: sparar en märkning här som om skrivaren skrivit ut den</translation>
    </message>
    <message id="forwarding.reviewHint">
        <source>This was counted as loaded. Tap a pile to take it out of the load, or to add one you picked up.</source>
        <translation>Det här räknades som lastat. Tryck på en hög för att ta bort den ur lasset, eller lägga till en du tog.</translation>
    </message>
    <message id="forwarding.reviewSummary" numerus="yes">
        <source>Piles: %1 · %n logs · ≈ %2 m³</source>
        <extracomment>%n = {logs}, %1 = {piles}, %2 = {volume}</extracomment>
        <translation>
            <numerusform>Högar: %1 · %n st · ≈ %2 m³</numerusform>
            <numerusform>Högar: %1 · %n st · ≈ %2 m³</numerusform>
        </translation>
    </message>
    <message id="forwarding.reviewDone">
        <source>That is right</source>
        <translation>Stämmer</translation>
    </message>
    <message id="forwarding.startFailed">
        <source>Could not start the load: %1</source>
        <extracomment>%1 = {reason}</extracomment>
        <translation>Kunde inte starta lasset: %1</translation>
    </message>
    <message id="forwarding.unloadFailed">
        <source>Could not record the unload: %1</source>
        <extracomment>%1 = {reason}</extracomment>
        <translation>Kunde inte spara lossningen: %1</translation>
    </message>
    <message id="forwarding.reviewFailed">
        <source>Could not save the checked load: %1</source>
        <extracomment>%1 = {reason}</extracomment>
        <translation>Kunde inte spara det kontrollerade lasset: %1</translation>
    </message>
    <message id="forwarding.landingSaveFailed">
        <source>Could not save the landing: %1</source>
        <extracomment>%1 = {reason}</extracomment>
        <translation>Kunde inte spara avlägget: %1</translation>
    </message>
    <message id="forwarding.deleteLandingFailed">
        <source>Could not remove the landing: %1</source>
        <extracomment>%1 = {reason}</extracomment>
        <translation>Kunde inte ta bort avlägget: %1</translation>
    </message>
    <message id="assortment.filter">
        <source>Show assortments</source>
        <translation>Visa sortiment</translation>
    </message>
    <message id="assortment.filterAll">
        <source>All assortments</source>
        <translation>Alla sortiment</translation>
    </message>
    <message id="assortment.filterHint">
        <source>Pick the assortments you are hauling</source>
        <translation>Välj de sortiment du kör</translation>
    </message>
    <message id="assortment.group">
        <source>Group assortments…</source>
        <translation>Gruppera sortiment…</translation>
    </message>
    <message id="assortment.groupingTitle">
        <source>Group assortments</source>
        <translation>Gruppera sortiment</translation>
    </message>
    <message id="assortment.groupingHint">
        <source>Assortments that end up in the same pile on the landing. The grouping is shared with the office.</source>
        <translation>Sortiment som hamnar i samma hög på avlägget. Grupperingen delas med kontoret.</translation>
    </message>
    <message id="assortment.newGroup">
        <source>New group</source>
        <translation>Ny grupp</translation>
    </message>
    <message id="assortment.defaultGroupName">
        <source>Group %1</source>
        <extracomment>%1 = {n}</extracomment>
        <translation>Grupp %1</translation>
    </message>
    <message id="assortment.groupName">
        <source>Group name</source>
        <translation>Gruppens namn</translation>
    </message>
    <message id="assortment.deleteGroup">
        <source>Delete the group</source>
        <translation>Ta bort gruppen</translation>
    </message>
    <message id="assortment.ungrouped">
        <source>Not grouped</source>
        <translation>Ej grupperade</translation>
    </message>
    <message id="assortment.addTo">
        <source>Add to group</source>
        <translation>Lägg i grupp</translation>
    </message>
    <message id="assortment.emptyGroup">
        <source>No assortments yet - add them from the list below</source>
        <translation>Inga sortiment ännu - lägg till från listan nedan</translation>
    </message>
    <message id="assortment.logs" numerus="yes">
        <source>%n logs</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n st</numerusform>
            <numerusform>%n st</numerusform>
        </translation>
    </message>
    <message id="assortment.unclassified">
        <source>Unclassified</source>
        <translation>Oklassat</translation>
    </message>
    <message id="assortment.save">
        <source>Save</source>
        <translation>Spara</translation>
    </message>
    <message id="assortment.noProducts">
        <source>No logs synced for this object yet</source>
        <translation>Objektet har inga stockar synkade än</translation>
    </message>
    <message id="assortment.saveFailed">
        <source>The assortment groups could not be saved: %1</source>
        <extracomment>%1 = {reason}, why the save failed</extracomment>
        <translation>Sortimentsgrupperna kunde inte sparas: %1</translation>
    </message>
    <message id="appVersion.title">
        <source>This version is out of date</source>
        <translation>Den här versionen är för gammal</translation>
    </message>
    <message id="appVersion.body">
        <source>The platform no longer supports builds this old. Install the latest version - until then some things may not work the way they should.</source>
        <translation>Plattformen stöder inte längre så här gamla versioner. Installera den senaste - tills dess kan vissa saker sluta fungera som de ska.</translation>
    </message>
    <message id="appVersion.details">
        <source>Build %build, oldest supported %minimum</source>
        <translation>Version %build, äldsta som stöds %minimum</translation>
    </message>
    <message id="appVersion.dismiss">
        <source>Hide</source>
        <translation>Dölj</translation>
    </message>
    <message id="appVersion.updateTitle">
        <source>A newer version is ready to install</source>
        <translation>En nyare version är hämtad</translation>
    </message>
    <message id="appVersion.updateBody">
        <source>It has already been downloaded. Installing closes this application and starts it again when it is done.</source>
        <translation>Den är redan nedladdad. Installationen stänger programmet och startar det igen när den är klar.</translation>
    </message>
    <message id="appVersion.install">
        <source>Install now</source>
        <translation>Installera nu</translation>
    </message>
    <message id="moduleUpdate.offered">
        <source>New firmware for the printer module: %1. The module has %2.</source>
        <extracomment>%1 = {to}, %2 = {from}</extracomment>
        <translation>Ny firmware för skrivarmodulen: %1. Modulen har %2.</translation>
    </message>
    <message id="moduleUpdate.offeredBootloader">
        <source>The printer module has no firmware that starts, and does not print. It needs firmware %1.</source>
        <extracomment>%1 = {to}</extracomment>
        <translation>Skrivarmodulen har ingen firmware som startar och skriver inte ut. Den behöver firmware %1.</translation>
    </message>
    <message id="moduleUpdate.hint">
        <source>Updating takes a few minutes, and the printer cannot be used meanwhile.</source>
        <translation>Uppdateringen tar några minuter, och skrivaren går inte att använda under tiden.</translation>
    </message>
    <message id="moduleUpdate.update">
        <source>Update</source>
        <translation>Uppdatera</translation>
    </message>
    <message id="moduleUpdate.notNow">
        <source>Not now</source>
        <translation>Inte nu</translation>
    </message>
    <message id="moduleUpdate.confirmTitle">
        <source>Update the printer module?</source>
        <translation>Uppdatera skrivarmodulen?</translation>
    </message>
    <message id="moduleUpdate.confirmBody">
        <source>The printer does not print while firmware %1 is loaded, which takes a few minutes. Do not cut the power to the printer module meanwhile. If something goes wrong, the module waits and can be updated again.</source>
        <extracomment>%1 = {to}</extracomment>
        <translation>Skrivaren skriver inte ut medan firmware %1 laddas, och det tar några minuter. Bryt inte strömmen till skrivarmodulen under tiden. Om något går fel väntar modulen och kan uppdateras igen.</translation>
    </message>
    <message id="moduleUpdate.confirm">
        <source>Update now</source>
        <translation>Uppdatera nu</translation>
    </message>
    <message id="moduleUpdate.cancel">
        <source>Cancel</source>
        <translation>Avbryt</translation>
    </message>
    <message id="moduleUpdate.loading">
        <source>Updating the printer module … %1%</source>
        <extracomment>%1 = {percent}</extracomment>
        <translation>Uppdaterar skrivarmodulen … %1 %</translation>
    </message>
    <message id="moduleUpdate.loadingHint">
        <source>Do not cut the power to the printer module.</source>
        <translation>Bryt inte strömmen till skrivarmodulen.</translation>
    </message>
    <message id="moduleUpdate.done">
        <source>The printer module has been updated to firmware %1.</source>
        <extracomment>%1 = {to}</extracomment>
        <translation>Skrivarmodulen har uppdaterats till firmware %1.</translation>
    </message>
    <message id="moduleUpdate.failed">
        <source>The update stopped. The printer module is waiting and can be updated again.</source>
        <translation>Uppdateringen avbröts. Skrivarmodulen väntar och kan uppdateras igen.</translation>
    </message>
    <message id="moduleUpdate.retry">
        <source>Try again</source>
        <translation>Försök igen</translation>
    </message>
    <message id="moduleUpdate.close">
        <source>Close</source>
        <translation>Stäng</translation>
    </message>
    <message id="startup.failedTitle">
        <source>The application could not start</source>
        <translation>Programmet kunde inte starta</translation>
    </message>
    <message id="startup.failedStep">
        <source>Start-up stopped at "%1": %2</source>
        <extracomment>%1 = {step}, %2 = {error}</extracomment>
        <translation>Starten stannade vid "%1": %2</translation>
    </message>
    <message id="startup.placeholder">
        <source>The connection page opens here as soon as the program is fully started.</source>
        <translation>Anslutningssidan öppnas här så snart programmet har startat helt.</translation>
    </message>
    <message id="connection.portBusy">
        <source>Port busy: %1 is in use by another program</source>
        <extracomment>%1 = {port}</extracomment>
        <translation>Porten är upptagen: %1 används av ett annat program</translation>
    </message>
    <message id="notice.databaseDamaged">
        <source>The local database cannot be read. It is left as it is; printing works, but harvest data and sync wait until it is repaired.</source>
        <translation>Den lokala databasen går inte att läsa. Den lämnas som den är; utskrift fungerar, men skördedata och synkning väntar tills den är lagad.</translation>
    </message>
    <message id="notice.homeNotWritable">
        <source>Settings cannot be saved: the home folder cannot be written. Changes last until the program closes.</source>
        <translation>Inställningar kan inte sparas: det går inte att skriva i hemmappen. Ändringar gäller tills programmet stängs.</translation>
    </message>
    <message id="notice.printKeysTaken">
        <source>The print keys (Ctrl+Tab) are held by another program and do not print here.</source>
        <translation>Utskriftstangenterna (Ctrl+Tab) används av ett annat program och skriver inte ut här.</translation>
    </message>
    <message id="notice.databaseSetAside">
        <source>The local database held parts this program does not make (such as triggers or views) and was set aside. A new database was started and the records not sent yet were moved to it. Pair the machine again to sync.</source>
        <translation>Den lokala databasen innehöll delar som programmet inte skapar (till exempel triggrar eller vyer) och lades undan. En ny databas startades och posterna som inte skickats än flyttades till den. Parkoppla maskinen igen för att synka.</translation>
    </message>
    <message id="notice.databaseNotSetAside">
        <source>The local database holds parts this program does not make (such as triggers or views) and could not be set aside, so it was not opened. It is left as it is with the records not sent yet; printing works, but harvest data and sync wait. The next start tries again.</source>
        <translation>Den lokala databasen innehåller delar som programmet inte skapar (till exempel triggrar eller vyer) och kunde inte läggas undan, så den öppnades inte. Den lämnas som den är, med posterna som inte skickats än; utskrift fungerar, men skördedata och synkning väntar. Nästa start försöker igen.</translation>
    </message>
    <message id="notice.databaseCannotBeSetAsideRows">
        <source>The local database could not be opened: records in it that have not been sent yet take each other's place, so they cannot be moved into a new database. Starting again will not change that. Printing works; harvest data and sync wait. In Database Management (the button here, or the disk icon at the top of the Quorvane page), on its Disk tab, start a new database or import one in its place: the database in use is kept beside it with everything it holds.</source>
        <translation>Den lokala databasen kunde inte öppnas: poster i den som inte skickats än tar varandras plats, så de kan inte flyttas till en ny databas. En ny start ändrar inte det. Utskrift fungerar; skördedata och synkning väntar. I Databashantering (knappen här, eller diskikonen överst på sidan Quorvane), på fliken Disk, startar du en ny databas eller importerar en i dess ställe: databasen som används sparas bredvid med allt den innehåller.</translation>
    </message>
    <message id="notice.databaseCannotBeSetAsideMissing">
        <source>The local database could not be opened: moving its records not sent yet into a new database would lose one of them, so they were not moved. Starting again will not change that. Printing works; harvest data and sync wait. In Database Management (the button here, or the disk icon at the top of the Quorvane page), on its Disk tab, start a new database or import one in its place: the database in use is kept beside it with everything it holds.</source>
        <translation>Den lokala databasen kunde inte öppnas: om dess poster som inte skickats än flyttades till en ny databas skulle en av dem gå förlorad, så de flyttades inte. En ny start ändrar inte det. Utskrift fungerar; skördedata och synkning väntar. I Databashantering (knappen här, eller diskikonen överst på sidan Quorvane), på fliken Disk, startar du en ny databas eller importerar en i dess ställe: databasen som används sparas bredvid med allt den innehåller.</translation>
    </message>
    <message id="notice.databaseCannotBeSetAsideModule">
        <source>The local database could not be opened: one of its tables needs an extension this program does not have, so its records cannot be moved into a new database. Starting again will not change that. Printing works; harvest data and sync wait. In Database Management (the button here, or the disk icon at the top of the Quorvane page), on its Disk tab, start a new database or import one in its place: the database in use is kept beside it with everything it holds.</source>
        <translation>Den lokala databasen kunde inte öppnas: en av dess tabeller behöver ett tillägg som programmet inte har, så dess poster kan inte flyttas till en ny databas. En ny start ändrar inte det. Utskrift fungerar; skördedata och synkning väntar. I Databashantering (knappen här, eller diskikonen överst på sidan Quorvane), på fliken Disk, startar du en ny databas eller importerar en i dess ställe: databasen som används sparas bredvid med allt den innehåller.</translation>
    </message>
    <message id="notice.databaseCannotBeSetAsideOther">
        <source>The local database could not be opened: it holds records this program cannot move into a new database. Starting again will not change that. Printing works; harvest data and sync wait. In Database Management (the button here, or the disk icon at the top of the Quorvane page), on its Disk tab, start a new database or import one in its place: the database in use is kept beside it with everything it holds.</source>
        <translation>Den lokala databasen kunde inte öppnas: den innehåller poster som programmet inte kan flytta till en ny databas. En ny start ändrar inte det. Utskrift fungerar; skördedata och synkning väntar. I Databashantering (knappen här, eller diskikonen överst på sidan Quorvane), på fliken Disk, startar du en ny databas eller importerar en i dess ställe: databasen som används sparas bredvid med allt den innehåller.</translation>
    </message>
    <message id="notice.databaseCannotBeSetAsideDamaged">
        <source>The local database could not be opened: it is damaged. Starting again will not change that. Printing works; harvest data and sync wait. In Database Management (the button here, or the disk icon at the top of the Quorvane page), on its Disk tab, start a new database or import one in its place: what can be read of its records not sent yet goes over, and the database in use is kept beside it for repair.</source>
        <translation>Den lokala databasen kunde inte öppnas: den är skadad. En ny start ändrar inte det. Utskrift fungerar; skördedata och synkning väntar. I Databashantering (knappen här, eller diskikonen överst på sidan Quorvane), på fliken Disk, startar du en ny databas eller importerar en i dess ställe: det som går att läsa av dess poster som inte skickats än flyttas över, och databasen som används sparas bredvid för reparation.</translation>
    </message>
    <message id="database.replaceTitle">
        <source>Replace database</source>
        <translation>Ersätt databas</translation>
    </message>
    <message id="database.confirmReplace">
        <source>Replace the database in use with %1? The database in use is kept in the database folder under a dated name. The new one takes effect when the program starts again; until then the program works without a database.</source>
        <extracomment>%1 = {source}</extracomment>
        <translation>Ersätta databasen som används med %1? Den nuvarande databasen sparas i databasmappen under ett daterat namn. Den nya gäller när programmet startas om; fram till dess arbetar programmet utan databas.</translation>
    </message>
    <message id="database.replace">
        <source>Replace</source>
        <translation>Ersätt</translation>
    </message>
    <message id="database.ownerOtherMachine">
        <source>This database comes from another machine or user: its pairing cannot be used here. After the restart this machine is not paired and must be paired again.</source>
        <translation>Databasen kommer från en annan maskin eller användare: dess parkoppling kan inte användas här. Efter omstarten är maskinen inte parkopplad och måste parkopplas igen.</translation>
    </message>
    <message id="database.ownerNobody">
        <source>This database holds no pairing. After the restart this machine is not paired and must be paired again.</source>
        <translation>Databasen innehåller ingen parkoppling. Efter omstarten är maskinen inte parkopplad och måste parkopplas igen.</translation>
    </message>
    <message id="database.ownerOtherAccount">
        <source>This database was paired as another machine account (%1). After the restart this machine works as that account.</source>
        <extracomment>%1 = {account}</extracomment>
        <translation>Databasen parkopplades som ett annat maskinkonto (%1). Efter omstarten arbetar maskinen som det kontot.</translation>
    </message>
    <message id="database.unsentGoOver" numerus="yes">
        <source>%n records not sent yet go over into the new database and are sent from there after the restart.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n post som inte skickats än följer med till den nya databasen och skickas därifrån efter omstarten.</numerusform>
            <numerusform>%n poster som inte skickats än följer med till den nya databasen och skickas därifrån efter omstarten.</numerusform>
        </translation>
    </message>
    <message id="database.unsentWaitForPairing" numerus="yes">
        <source>%n records not sent yet go over into the new database and wait there until the machine is paired again.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n post som inte skickats än följer med till den nya databasen och väntar där tills maskinen har parkopplats igen.</numerusform>
            <numerusform>%n poster som inte skickats än följer med till den nya databasen och väntar där tills maskinen har parkopplats igen.</numerusform>
        </translation>
    </message>
    <message id="database.downloading">
        <source>Downloading %1: %2 received</source>
        <extracomment>%1 = {name}, %2 = {received}</extracomment>
        <translation>Laddar ner %1: %2 mottaget</translation>
    </message>
    <message id="database.downloadingOf">
        <source>Downloading %1: %2 of %3</source>
        <extracomment>%1 = {name}, %2 = {received}, %3 = {total}</extracomment>
        <translation>Laddar ner %1: %2 av %3</translation>
    </message>
    <message id="database.downloadCancelled">
        <source>Download cancelled. Nothing was changed.</source>
        <translation>Nedladdningen avbröts. Inget ändrades.</translation>
    </message>
    <message id="restart.title">
        <source>Restart needed</source>
        <translation>Omstart krävs</translation>
    </message>
    <message id="restart.databaseReplaced">
        <source>The database has been closed so that it can be replaced. Until the program starts again, tag printing, loads, proposals and settings do not work.</source>
        <translation>Databasen har stängts för att kunna ersättas. Tills programmet startar om fungerar inte taggutskrift, lass, förslag och inställningar.</translation>
    </message>
    <message id="restart.carried" numerus="yes">
        <source>%n records not sent yet went over into the new database and are sent from there after the restart.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n post som inte skickats än följde med till den nya databasen och skickas därifrån efter omstarten.</numerusform>
            <numerusform>%n poster som inte skickats än följde med till den nya databasen och skickas därifrån efter omstarten.</numerusform>
        </translation>
    </message>
    <message id="restart.now">
        <source>Restart now</source>
        <translation>Starta om nu</translation>
    </message>
    <message id="errors.databaseClosed">
        <source>The database is closed until the program starts again. Restart it to print tags.</source>
        <translation>Databasen är stängd tills programmet startar om. Starta om det för att skriva ut taggar.</translation>
    </message>
    <message id="errors.databaseNotOpened">
        <source>The local database could not be opened. The database dialog shows why and what can be done.</source>
        <translation>Den lokala databasen kunde inte öppnas. Databasdialogen visar varför och vad som kan göras.</translation>
    </message>
    <message id="notice.outboxRowHeld.criteria">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the log match criteria “%1” now. They are kept on this machine and sent again later; the other records are sent meanwhile.</source>
        <translation>Servern kan inte ta emot matchningskriterierna ”%1” just nu. De sparas på maskinen och skickas igen senare; övriga poster skickas under tiden.</translation>
    </message>
    <message id="notice.outboxRowHeld.marking">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the marking “%1” now. It is kept on this machine and sent again later; the other records are sent meanwhile.</source>
        <translation>Servern kan inte ta emot märkningen ”%1” just nu. Den sparas på maskinen och skickas igen senare; övriga poster skickas under tiden.</translation>
    </message>
    <message id="notice.outboxRowHeld.measurement">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the control measurement of “%1” now. It is kept on this machine and sent again later; the other records are sent meanwhile.</source>
        <translation>Servern kan inte ta emot kontrollmätningen av ”%1” just nu. Den sparas på maskinen och skickas igen senare; övriga poster skickas under tiden.</translation>
    </message>
    <message id="notice.outboxRowHeld.event">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the machine event “%1” now. It is kept on this machine and sent again later; the other records are sent meanwhile.</source>
        <translation>Servern kan inte ta emot maskinhändelsen ”%1” just nu. Den sparas på maskinen och skickas igen senare; övriga poster skickas under tiden.</translation>
    </message>
    <message id="notice.outboxRowHeld.landing">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the landing “%1” now. It is kept on this machine with the loads and drops at it and sent again later; the other records are sent meanwhile.</source>
        <translation>Servern kan inte ta emot avlägget ”%1” just nu. Det sparas på maskinen med lassen och avlastningarna där och skickas igen senare; övriga poster skickas under tiden.</translation>
    </message>
    <message id="notice.outboxRowHeld.load">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the load %1 now. It is kept on this machine with its drops and logs and sent again later; the other records are sent meanwhile.</source>
        <translation>Servern kan inte ta emot lasset %1 just nu. Det sparas på maskinen med dess avlastningar och stockar och skickas igen senare; övriga poster skickas under tiden.</translation>
    </message>
    <message id="notice.outboxRowHeld.drop">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the drop %1 now. It is kept on this machine and sent again later; the other records are sent meanwhile.</source>
        <translation>Servern kan inte ta emot avlastningen %1 just nu. Den sparas på maskinen och skickas igen senare; övriga poster skickas under tiden.</translation>
    </message>
    <message id="notice.outboxRowHeld.release">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the logs released from load %1 now. They are kept on this machine and sent again later; the other records are sent meanwhile.</source>
        <translation>Servern kan inte ta emot stockarna som släppts från lasset %1 just nu. De sparas på maskinen och skickas igen senare; övriga poster skickas under tiden.</translation>
    </message>
    <message id="notice.outboxRowHeld.claim">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the logs claimed for load %1 now. They are kept on this machine and sent again later; the other records are sent meanwhile.</source>
        <translation>Servern kan inte ta emot stockarna som tagits till lasset %1 just nu. De sparas på maskinen och skickas igen senare; övriga poster skickas under tiden.</translation>
    </message>
    <message id="notice.outboxRowHeld.assortmentGroups">
        <extracomment>%1 = {record}</extracomment>
        <source>The server cannot take the assortment groups of harvest object %1 now. They are kept on this machine and sent again later; the other records are sent meanwhile.</source>
        <translation>Servern kan inte ta emot sortimentsgrupperna för skördeobjekt %1 just nu. De sparas på maskinen och skickas igen senare; övriga poster skickas under tiden.</translation>
    </message>
    <message id="notice.pairingUnusable">
        <source>This machine is not paired: its database holds the pairing of another machine or user, which cannot be used here. Pair the machine again under Settings, Pairing; records not sent yet wait until then.</source>
        <translation>Maskinen är inte parkopplad: databasen innehåller en annan maskins eller användares parkoppling, som inte kan användas här. Parkoppla maskinen igen under Inställningar, Parkoppling; poster som inte skickats än väntar tills dess.</translation>
    </message>
    <message id="restart.carriedWaitForPairing" numerus="yes">
        <source>%n records not sent yet went over into the new database and wait there until the machine is paired again; they are sent from there once it is.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n post som inte skickats än följde med till den nya databasen och väntar där tills maskinen har parkopplats igen; den skickas därifrån när den är det.</numerusform>
            <numerusform>%n poster som inte skickats än följde med till den nya databasen och väntar där tills maskinen har parkopplats igen; de skickas därifrån när den är det.</numerusform>
        </translation>
    </message>
    <message id="database.ownUnsent" numerus="yes">
        <source>The file itself holds %n records not sent yet; this machine sends them after the restart.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>Filen har själv %n post som inte skickats än; den här maskinen skickar den efter omstarten.</numerusform>
            <numerusform>Filen har själv %n poster som inte skickats än; den här maskinen skickar dem efter omstarten.</numerusform>
        </translation>
    </message>
    <message id="database.ownUnsentWaitForPairing" numerus="yes">
        <source>The file itself holds %n records not sent yet; this machine sends them once it is paired again.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>Filen har själv %n post som inte skickats än; den här maskinen skickar den när maskinen har parkopplats igen.</numerusform>
            <numerusform>Filen har själv %n poster som inte skickats än; den här maskinen skickar dem när maskinen har parkopplats igen.</numerusform>
        </translation>
    </message>
    <message id="database.ownUnsentMadeElsewhere" numerus="yes">
        <source>The file itself holds %n records not sent yet, made on the machine the file comes from. Once this machine is paired again it sends them as its own; those sent from there since are sent twice.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>Filen har själv %n post som inte skickats än, gjord på maskinen som filen kommer från. När den här maskinen har parkopplats igen skickar den posten som sin egen; har den skickats därifrån sedan dess skickas den två gånger.</numerusform>
            <numerusform>Filen har själv %n poster som inte skickats än, gjorda på maskinen som filen kommer från. När den här maskinen har parkopplats igen skickar den dem som sina egna; de som skickats därifrån sedan dess skickas två gånger.</numerusform>
        </translation>
    </message>
    <message id="database.fileWithoutRecord">
        <source>The file does not say which database it is a copy of (it comes from an earlier version of the program, or from another program): it is not taken for an older copy of the database in use, and its records not sent yet are sent as they are.</source>
        <translation>Filen anger inte vilken databas den är en kopia av (den kommer från en tidigare version av programmet eller från ett annat program): den räknas inte som en äldre kopia av databasen som används, och dess poster som inte har skickats än skickas som de är.</translation>
    </message>
    <message id="database.sentSince" numerus="yes">
        <source>%n records of the file were sent from this machine since; the sent version stays.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n post i filen har skickats från den här maskinen sedan dess; den skickade versionen står kvar.</numerusform>
            <numerusform>%n poster i filen har skickats från den här maskinen sedan dess; den skickade versionen står kvar.</numerusform>
        </translation>
    </message>
    <message id="restart.sentSince" numerus="yes">
        <source>%n records of the new database had been sent from this machine since; the sent version stays.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n post i den nya databasen hade skickats från den här maskinen sedan dess; den skickade versionen står kvar.</numerusform>
            <numerusform>%n poster i den nya databasen hade skickats från den här maskinen sedan dess; den skickade versionen står kvar.</numerusform>
        </translation>
    </message>
    <message id="database.namesAndMore" numerus="yes">
        <source>%1 and %n more</source>
        <extracomment>%n = {count}, %1 = {names}</extracomment>
        <translation>
            <numerusform>%1 och %n till</numerusform>
            <numerusform>%1 och %n till</numerusform>
        </translation>
    </message>
    <message id="database.notGoingOver" numerus="yes">
        <source>The file and the database in use both changed %n records not sent yet. The version of the database in use, this machine's latest work, stays; the file's change does not go over: %1.</source>
        <extracomment>%n = {count}, %1 = {names}</extracomment>
        <translation>
            <numerusform>Filen och databasen som används har båda ändrat %n post som inte skickats än. Versionen i databasen som används, den här maskinens senaste arbete, står kvar; filens ändring följer inte med: %1.</numerusform>
            <numerusform>Filen och databasen som används har båda ändrat %n poster som inte skickats än. Versionen i databasen som används, den här maskinens senaste arbete, står kvar; filens ändringar följer inte med: %1.</numerusform>
        </translation>
    </message>
    <message id="restart.notGoingOver" numerus="yes">
        <source>The replaced database and the new one had both changed %n records not sent yet. The replaced database's version, this machine's latest work, stayed; the new database's change did not go over: %1.</source>
        <extracomment>%n = {count}, %1 = {names}</extracomment>
        <translation>
            <numerusform>Den ersatta databasen och den nya hade båda ändrat %n post som inte skickats än. Den ersatta databasens version, den här maskinens senaste arbete, stod kvar; den nya databasens ändring följde inte med: %1.</numerusform>
            <numerusform>Den ersatta databasen och den nya hade båda ändrat %n poster som inte skickats än. Den ersatta databasens version, den här maskinens senaste arbete, stod kvar; den nya databasens ändringar följde inte med: %1.</numerusform>
        </translation>
    </message>
    <message id="database.maybeSentSince" numerus="yes">
        <source>The file holds %n records not sent yet that the database in use no longer holds: they may have been sent from this machine since; they would be sent again.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>Filen har %n post som inte skickats än och som databasen som används inte längre har: den kan ha skickats från den här maskinen sedan dess; den skulle skickas igen.</numerusform>
            <numerusform>Filen har %n poster som inte skickats än och som databasen som används inte längre har: de kan ha skickats från den här maskinen sedan dess; de skulle skickas igen.</numerusform>
        </translation>
    </message>
    <message id="database.maybeSentSinceNames">
        <source>May be sent again: %1.</source>
        <extracomment>%1 = {names}</extracomment>
        <translation>Kan skickas igen: %1.</translation>
    </message>
    <message id="restart.maybeSentSince" numerus="yes">
        <source>The new database held %n records not sent yet that the replaced one no longer held: they may have been sent from this machine since; they are sent again.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>Den nya databasen hade %n post som inte skickats än och som den ersatta inte längre hade: den kan ha skickats från den här maskinen sedan dess; den skickas igen.</numerusform>
            <numerusform>Den nya databasen hade %n poster som inte skickats än och som den ersatta inte längre hade: de kan ha skickats från den här maskinen sedan dess; de skickas igen.</numerusform>
        </translation>
    </message>
    <message id="database.unreadable" numerus="yes">
        <source>%n records not sent yet of the database in use cannot be read by this program: they are never sent and do not go over into the file.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n post som inte skickats än i databasen som används kan inte läsas av programmet: den skickas aldrig och följer inte med till filen.</numerusform>
            <numerusform>%n poster som inte skickats än i databasen som används kan inte läsas av programmet: de skickas aldrig och följer inte med till filen.</numerusform>
        </translation>
    </message>
    <message id="restart.unreadable" numerus="yes">
        <source>%n records not sent yet of the replaced database could not be read by this program: they did not go over and are never sent.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n post som inte skickats än i den ersatta databasen kunde inte läsas av programmet: den följde inte med och skickas aldrig.</numerusform>
            <numerusform>%n poster som inte skickats än i den ersatta databasen kunde inte läsas av programmet: de följde inte med och skickas aldrig.</numerusform>
        </translation>
    </message>
    <message id="errors.carryIncomplete">
        <source>Replacing would lose a record not sent yet or leave it without what it refers to (%1: %2), so nothing was changed.</source>
        <extracomment>%1 = {what}, %2 = {name}</extracomment>
        <translation>En ersättning skulle förlora en post som inte skickats än eller lämna den utan det den hänvisar till (%1: %2), så inget ändrades.</translation>
    </message>
    <message id="restart.own" numerus="yes">
        <source>The new database itself held %n records not sent yet; this machine sends them after the restart.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>Den nya databasen hade själv %n post som inte skickats än; den här maskinen skickar den efter omstarten.</numerusform>
            <numerusform>Den nya databasen hade själv %n poster som inte skickats än; den här maskinen skickar dem efter omstarten.</numerusform>
        </translation>
    </message>
    <message id="restart.ownWaitForPairing" numerus="yes">
        <source>The new database itself held %n records not sent yet; this machine sends them once it is paired again.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>Den nya databasen hade själv %n post som inte skickats än; den här maskinen skickar den när maskinen har parkopplats igen.</numerusform>
            <numerusform>Den nya databasen hade själv %n poster som inte skickats än; den här maskinen skickar dem när maskinen har parkopplats igen.</numerusform>
        </translation>
    </message>
    <message id="restart.ownMadeElsewhere" numerus="yes">
        <source>The new database itself held %n records not sent yet, made on the machine it comes from. Once this machine is paired again it sends them as its own; those sent from there since are sent twice.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>Den nya databasen hade själv %n post som inte skickats än, gjord på maskinen som den kommer från. När den här maskinen har parkopplats igen skickar den posten som sin egen; har den skickats därifrån sedan dess skickas den två gånger.</numerusform>
            <numerusform>Den nya databasen hade själv %n poster som inte skickats än, gjorda på maskinen som den kommer från. När den här maskinen har parkopplats igen skickar den dem som sina egna; de som skickats därifrån sedan dess skickas två gånger.</numerusform>
        </translation>
    </message>
    <message id="restart.databaseAdded">
        <source>%1 was added to the database folder; the database in use was not replaced. The import closed the database until the program starts again: until then, tag printing, loads, proposals and settings do not work.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 lades till i databasmappen; databasen som används ersattes inte. Importen stängde databasen tills programmet startar om: fram till dess fungerar inte taggutskrift, lass, förslag och inställningar.</translation>
    </message>
    <message id="database.keptTitle">
        <source>Replace a kept database?</source>
        <translation>Ersätta en sparad databas?</translation>
    </message>
    <message id="database.keptReplaced">
        <source>%1 is the database that was in use before a replace. It is kept in the database folder as the only copy of what it held then. Importing under this name replaces it.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 är databasen som användes före en ersättning. Den sparas i databasmappen som den enda kopian av det den innehöll då. En import under det här namnet ersätter den.</translation>
    </message>
    <message id="database.keptForeign">
        <source>%1 is a database that was set aside at a start because it held parts this program does not make. It is kept in the database folder as the only copy of what it held then. Importing under this name replaces it.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 är en databas som lades undan vid en start eftersom den innehöll delar som det här programmet inte gör. Den sparas i databasmappen som den enda kopian av det den innehöll då. En import under det här namnet ersätter den.</translation>
    </message>
    <message id="database.keptNotOpened">
        <source>%1 is a database in use that a start could not open, kept aside when another took its place. It is kept in the database folder as the only copy of what it held then. Importing under this name replaces it.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 är en databas i bruk som en start inte kunde öppna och som sparades undan när en annan tog dess plats. Den sparas i databasmappen som den enda kopian av det den innehöll då. En import under det här namnet ersätter den.</translation>
    </message>
    <message id="database.existingTitle">
        <source>Replace a database?</source>
        <translation>Ersätta en databas?</translation>
    </message>
    <message id="database.existingFile">
        <source>%1 is already in the database folder. Importing under this name replaces it.</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>%1 finns redan i databasmappen. En import under det här namnet ersätter den.</translation>
    </message>
    <message id="database.keptUnsent" numerus="yes">
        <source>It holds %n records that were never sent; they are lost when the file is replaced.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>Den innehåller %n post som aldrig skickades; den går förlorad när filen ersätts.</numerusform>
            <numerusform>Den innehåller %n poster som aldrig skickades; de går förlorade när filen ersätts.</numerusform>
        </translation>
    </message>
    <message id="database.keptAllSent">
        <source>Every record in it was sent.</source>
        <translation>Alla poster i den har skickats.</translation>
    </message>
    <message id="database.keptUnsentUnknown">
        <source>Whether it holds records that were never sent cannot be told: it cannot be read as a database of this program.</source>
        <translation>Det går inte att avgöra om den innehåller poster som aldrig skickades: den kan inte läsas som en databas för det här programmet.</translation>
    </message>
    <message id="database.unsentLeftBehind" numerus="yes">
        <source>%n setting values not sent yet cannot go over: the new database has other settings of the same names. They stay in the replaced database, which is kept in the database folder.</source>
        <extracomment>%n = {count}</extracomment>
        <translation>
            <numerusform>%n inställningsvärde som inte skickats än kan inte följa med: den nya databasen har en annan inställning med samma namn. Det stannar i den ersatta databasen, som sparas i databasmappen.</numerusform>
            <numerusform>%n inställningsvärden som inte skickats än kan inte följa med: den nya databasen har andra inställningar med samma namn. De stannar i den ersatta databasen, som sparas i databasmappen.</numerusform>
        </translation>
    </message>
    <message id="database.importCancelled">
        <source>Import cancelled. Nothing was changed.</source>
        <translation>Importen avbröts. Inget ändrades.</translation>
    </message>
    <message id="database.reading">
        <source>Reading %1</source>
        <extracomment>%1 = {name}</extracomment>
        <translation>Läser %1</translation>
    </message>
    <message id="database.readingOf">
        <source>Reading %1: %2 of %3</source>
        <extracomment>%1 = {name}, %2 = {received}, %3 = {total}</extracomment>
        <translation>Läser %1: %2 av %3</translation>
    </message>
    <message id="database.fileTooLarge">
        <source>The file is larger than %1, the most an import takes.</source>
        <extracomment>%1 = {bound}</extracomment>
        <translation>Filen är större än %1, det mesta en import tar.</translation>
    </message>
    <message id="database.noSpace">
        <source>There is not enough free space in the database folder: the import needs %1.</source>
        <extracomment>%1 = {needed}</extracomment>
        <translation>Det finns inte tillräckligt med ledigt utrymme i databasmappen: importen behöver %1.</translation>
    </message>
    <message id="database.fileWithLog">
        <source>The file's latest changes are still in the write-ahead log beside it (%1); the file alone would lack them. Let the program that wrote it close it, then import it again.</source>
        <extracomment>%1 = {log}</extracomment>
        <translation>Filens senaste ändringar finns fortfarande i skrivloggen bredvid den (%1); filen ensam skulle sakna dem. Låt programmet som skrev den stänga den och importera den sedan igen.</translation>
    </message>
    <message id="database.fileWithJournal">
        <source>A change to the file was cut off: the rollback journal beside it (%1) still holds it, so the file alone is neither as it was nor as it was to be. Let the program that wrote it open and close it, then import it again.</source>
        <extracomment>%1 = {journal}</extracomment>
        <translation>En ändring av filen avbröts: återställningsjournalen bredvid den (%1) håller den fortfarande, så filen ensam är varken som den var eller som den skulle bli. Låt programmet som skrev den öppna och stänga den och importera den sedan igen.</translation>
    </message>
    <message id="database.notSetAsideRows">
        <source>The database in use could not be opened: records in it that have not been sent yet take each other's place, so it cannot be moved into a new database. Starting again will not change that. Start a new database, or import one in its place; the database in use is kept beside it with everything it holds.</source>
        <translation>Databasen som används kunde inte öppnas: poster i den som inte skickats än tar varandras plats, så den kan inte flyttas till en ny databas. En ny start ändrar inte det. Starta en ny databas eller importera en i dess ställe; databasen som används sparas bredvid med allt den innehåller.</translation>
    </message>
    <message id="database.notSetAsideMissing">
        <source>The database in use could not be opened: moving its records not sent yet into a new database would lose one of them, so it was not moved. Starting again will not change that. Start a new database, or import one in its place; the database in use is kept beside it with everything it holds.</source>
        <translation>Databasen som används kunde inte öppnas: om dess poster som inte skickats än flyttades till en ny databas skulle en av dem gå förlorad, så den flyttades inte. En ny start ändrar inte det. Starta en ny databas eller importera en i dess ställe; databasen som används sparas bredvid med allt den innehåller.</translation>
    </message>
    <message id="database.notSetAsideModule">
        <source>The database in use could not be opened: one of its tables needs an extension this program does not have, so it cannot be moved into a new database. Starting again will not change that. Start a new database, or import one in its place; the database in use is kept beside it with everything it holds.</source>
        <translation>Databasen som används kunde inte öppnas: en av dess tabeller behöver ett tillägg som programmet inte har, så den kan inte flyttas till en ny databas. En ny start ändrar inte det. Starta en ny databas eller importera en i dess ställe; databasen som används sparas bredvid med allt den innehåller.</translation>
    </message>
    <message id="database.notSetAsideOther">
        <source>The database in use could not be opened: it holds records this program cannot move into a new database. Starting again will not change that. Start a new database, or import one in its place; the database in use is kept beside it with everything it holds.</source>
        <translation>Databasen som används kunde inte öppnas: den innehåller poster som programmet inte kan flytta till en ny databas. En ny start ändrar inte det. Starta en ny databas eller importera en i dess ställe; databasen som används sparas bredvid med allt den innehåller.</translation>
    </message>
    <message id="database.notSetAsideDamaged">
        <source>The database in use could not be opened: it is damaged. Starting again will not change that. Start a new database, or import one in its place: what can be read of its records not sent yet goes over, and the database in use is kept beside it for repair.</source>
        <translation>Databasen som används kunde inte öppnas: den är skadad. En ny start ändrar inte det. Starta en ny databas eller importera en i dess ställe: det som går att läsa av dess poster som inte skickats än flyttas över, och databasen som används sparas bredvid för reparation.</translation>
    </message>
    <message id="database.newDatabase">
        <source>Start a new database</source>
        <translation>Starta en ny databas</translation>
    </message>
    <message id="database.newDatabaseSource">
        <source>a new, empty database</source>
        <translation>en ny, tom databas</translation>
    </message>
    <message id="database.newDatabaseMade">
        <source>A new database is made when the program starts again.</source>
        <translation>En ny databas skapas när programmet startar om.</translation>
    </message>
    <message id="database.keptAside" numerus="yes">
        <source>The database in use is kept as %1 with its %n records not sent yet.</source>
        <extracomment>%1 = {file}, %n = {count}</extracomment>
        <translation>
            <numerusform>Databasen som används sparas som %1 med sin %n post som inte skickats än.</numerusform>
            <numerusform>Databasen som används sparas som %1 med sina %n poster som inte skickats än.</numerusform>
        </translation>
    </message>
    <message id="database.keptAsideUncounted">
        <source>The database in use is kept as %1 with everything it holds; how many of its records have not been sent yet cannot be counted.</source>
        <extracomment>%1 = {file}</extracomment>
        <translation>Databasen som används sparas som %1 med allt den innehåller; hur många av dess poster som inte skickats än går inte att räkna.</translation>
    </message>
    <message id="database.keptAsideForRepair" numerus="yes">
        <source>The database in use is kept as %1 for repair: it cannot be imported back as it is, so its %n records not sent yet will not be sent by this program.</source>
        <extracomment>%1 = {file}, %n = {count}</extracomment>
        <translation>
            <numerusform>Databasen som används sparas som %1 för reparation: den kan inte importeras tillbaka som den är, så dess %n post som inte skickats än skickas inte av det här programmet.</numerusform>
            <numerusform>Databasen som används sparas som %1 för reparation: den kan inte importeras tillbaka som den är, så dess %n poster som inte skickats än skickas inte av det här programmet.</numerusform>
        </translation>
    </message>
    <message id="database.keptAsideForRepairUncounted">
        <source>The database in use is kept as %1 for repair: it cannot be imported back as it is, so its records not sent yet will not be sent by this program; how many there are cannot be counted.</source>
        <extracomment>%1 = {file}</extracomment>
        <translation>Databasen som används sparas som %1 för reparation: den kan inte importeras tillbaka som den är, så dess poster som inte skickats än skickas inte av det här programmet; hur många de är går inte att räkna.</translation>
    </message>
    <message id="database.notAFile">
        <source>The chosen item is not a regular file (it is a device, a pipe or a folder).</source>
        <translation>Det valda är ingen vanlig fil (det är en enhet, ett rör eller en mapp).</translation>
    </message>
    <message id="database.fileUnreadable">
        <source>The file cannot be read.</source>
        <translation>Filen kan inte läsas.</translation>
    </message>
    <message id="fileDialog.lookIn">
        <source>Look in:</source>
        <translation>Leta i:</translation>
    </message>
    <message id="fileDialog.fileName">
        <source>File name:</source>
        <translation>Filnamn:</translation>
    </message>
    <message id="fileDialog.fileType">
        <source>Files of type:</source>
        <translation>Filtyp:</translation>
    </message>
    <message id="fileDialog.open">
        <source>Open</source>
        <translation>Öppna</translation>
    </message>
    <message id="fileDialog.save">
        <source>Save</source>
        <translation>Spara</translation>
    </message>
    <message id="printer.moveHeadRepeatedly">
        <source>Run head out and in several times</source>
        <translation>Kör ut och in huvudet flera gånger</translation>
    </message>
    <message id="database.deleteFile">
        <source>Delete %1</source>
        <extracomment>%1 = {file}</extracomment>
        <translation>Ta bort %1</translation>
    </message>
    <message id="database.downloadFile">
        <source>Download %1</source>
        <extracomment>%1 = {file}</extracomment>
        <translation>Hämta %1</translation>
    </message>
</context>
</TS>