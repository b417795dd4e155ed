"""The fake backend's seed for the end-to-end shift: one organization, one
machine account, one harvest object of 2,000 stems with logs and
coordinates, two assortment groups and a landing, and the GPS drive that
passes the stems.

Everything follows from the constants below, so the checks after the
scenario know each value without reading it back.

    /usr/bin/python3 e2e_seed.py seed.json    writes the seed file
"""

import json
import math
import sys

MACHINE_NUMBER = "2340"
MACHINE_DOMAIN = "machine.quorvane.local"
MACHINE_EMAIL = MACHINE_NUMBER + "@" + MACHINE_DOMAIN
MACHINE_KEY = "pair-key-2340-e2e"
MACHINE_USER_ID = "6f1c2a8e-0000-4000-8000-000000002340"
ORGANIZATION_ID = 1
ORGANIZATION_NAME = "Skog E2E AB"
MACHINE_ID = 7
OBJECT_KEY = 31
HARVEST_OBJECT_ID = 731
OBJECT_NAME = "Norrskogen 31"
STEM_COUNT = 2000
LOGS_PER_STEM = 4
LANDING_ID = "1a4b7c00-0000-4000-8000-00000000a001"
LANDING_NAME = "Landing North"

# The stems stand on a grid of ROWS rows (going north) of STEMS_PER_ROW
# stems (going east), SPACING_M metres apart.
ORIGIN = (62.0, 17.0)
STEMS_PER_ROW = 50
SPACING_M = 4.0
METRES_PER_DEGREE_LAT = 111_320.0


def offset(north_m, east_m, origin=ORIGIN):
    lat0, lon0 = origin
    lat = lat0 + north_m / METRES_PER_DEGREE_LAT
    lon = lon0 + east_m / (METRES_PER_DEGREE_LAT * math.cos(math.radians(lat0)))
    return lat, lon


def stem_position(stem):
    """Where stem `stem` (1-based) stands."""
    i = stem - 1
    return offset((i // STEMS_PER_ROW) * SPACING_M, (i % STEMS_PER_ROW) * SPACING_M)


def landing_position():
    return offset(*landing_metres())


def drive_row_north():
    """Metres north of the origin of the line the GPS drive follows: between
    the two middle rows of stems."""
    rows = STEM_COUNT // STEMS_PER_ROW
    return (rows // 2) * SPACING_M + SPACING_M / 2


def row_width():
    return (STEMS_PER_ROW - 1) * SPACING_M


def landing_metres():
    return -30.0, 100.0


def near_object(lat, lon, metres=60.0):
    """Whether (lat, lon) lies within `metres` of the object's stems."""
    rows = STEM_COUNT // STEMS_PER_ROW
    dn = (lat - ORIGIN[0]) * METRES_PER_DEGREE_LAT
    de = (lon - ORIGIN[1]) * METRES_PER_DEGREE_LAT * math.cos(math.radians(ORIGIN[0]))
    return (-metres <= dn <= (rows - 1) * SPACING_M + metres
            and -metres <= de <= row_width() + metres)


# The orthophoto covers the object with a margin, zoom levels
# ORTHO_MIN_ZOOM..ORTHO_MAX_ZOOM.
ORTHO_MIN_ZOOM = 13
ORTHO_MAX_ZOOM = 18


def ortho_bounds():
    """(west, south, east, north) of the orthophoto coverage."""
    south, west = offset(-80.0, -80.0)
    rows = STEM_COUNT // STEMS_PER_ROW
    north, east = offset(rows * SPACING_M + 80.0, STEMS_PER_ROW * SPACING_M + 80.0)
    return west, south, east, north


def tile_of(lat, lon, zoom):
    n = 2 ** zoom
    x = int((lon + 180.0) / 360.0 * n)
    y = int((1.0 - math.asinh(math.tan(math.radians(lat))) / math.pi) / 2.0 * n)
    return x, y


def ortho_tiles():
    """(z, x, y) of every orthophoto tile over the coverage."""
    west, south, east, north = ortho_bounds()
    tiles = []
    for z in range(ORTHO_MIN_ZOOM, ORTHO_MAX_ZOOM + 1):
        x0, y0 = tile_of(north, west, z)
        x1, y1 = tile_of(south, east, z)
        tiles += [(z, x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)]
    return tiles


def product_key(stem, log):
    return 1 + (stem + log) % 4


def species_key(stem):
    return 1 + stem % 3


def detail_page():
    m, k, h = MACHINE_ID, OBJECT_KEY, HARVEST_OBJECT_ID
    stems, coordinates, logs = [], [], []
    for stem in range(1, STEM_COUNT + 1):
        lat, lon = stem_position(stem)
        minute = stem // 2
        stems.append({"machine_id": m, "object_key": k, "sub_object_key": None, "hpr_file_status_id": None,
                      "species_group_key": species_key(stem), "stem_number": stem, "stem_key": stem,
                      "harvest_date": "2025-03-01T%02d:%02d:%02dZ" % (6 + minute // 60, minute % 60, (stem % 2) * 30),
                      "processing_category": "normal"})
        for position, (dlat, dlon) in enumerate([(0.0, 0.0), (0.0, 2e-5)]):
            coordinates.append({"machine_id": m, "object_key": k, "stem_number": stem, "receiver_position": position,
                                "latitude": round(lat + dlat, 8), "longitude": round(lon + dlon, 8), "altitude": 120})
        for log in range(1, LOGS_PER_STEM + 1):
            logs.append({"machine_id": m, "object_key": k, "stem_number": stem, "log_key": log,
                         "product_key": product_key(stem, log), "top_ob": 160 + (stem * 7 + log * 13) % 120,
                         "mid_ob": None, "butt_ob": 240 + (stem * 11 + log * 5) % 140,
                         "length": 300 + 10 * ((stem + 3 * log) % 29)})
    species = [(1, "Pine", "TA"), (2, "Spruce", "GR"), (3, "Birch", "BJ")]
    products = []
    for key, name, _ in species:
        for product in range(1, 5):
            products.append({"machine_id": m, "species_group_key": key, "product_key": product,
                             "product_user_id": None, "product_name": "%s P%d" % (name, product),
                             "modification_date": None})
    return {
        "machine": {"id": m, "machine_key": "M%d" % m, "machine_base_manufacturer": "Ponsse",
                    "machine_base_model": "Scorpion"},
        "harvest_object": {"id": h, "object_user_id": "U%d" % h, "contract_number": "C%d" % h,
                           "object_name": OBJECT_NAME},
        "harvest_sub_objects": None,
        "object_definition": {"machine_id": m, "harvest_object_id": h, "object_key": k, "object_user_id": "U%d" % h,
                              "object_name": OBJECT_NAME, "object_modification_date": None,
                              "contract_number": "C%d" % h, "start_date": "2025-03-01T06:00:00Z", "end_date": None},
        "species_group_definitions": [{"machine_id": m, "species_group_key": key,
                                       "species_group_modification_date": "2025-03-01T06:00:00Z",
                                       "species_group_user_id": user_id, "species_group_name": name}
                                      for key, name, user_id in species],
        "classified_product_definitions": products,
        "sub_objects": [],
        "stems": stems,
        "stem_coordinates": coordinates,
        "logs": logs,
        "next_after_stem_number": None,
    }


def listed_object():
    lat, lon = stem_position(STEM_COUNT // 2)
    return {"harvest_object_id": HARVEST_OBJECT_ID, "machine_id": MACHINE_ID, "object_key": OBJECT_KEY,
            "object_name": OBJECT_NAME, "contract_number": "C%d" % HARVEST_OBJECT_ID,
            "object_user_id": "U%d" % HARVEST_OBJECT_ID, "machine_name": "Harvester", "machine_model": None,
            "start_date": "2025-03-01T06:00:00Z", "stem_count": STEM_COUNT, "log_count": STEM_COUNT * LOGS_PER_STEM,
            "latitude": lat, "longitude": lon}


# Two groups of setting proposals from support for the machine (the banner
# over the pages): a batch of a yes/no and a number, and a lone number. Only
# with proposals=True (EXPLORE_STEPS=...,proposals): the shift's own run
# answers none.
PROPOSED = [("printer/print/auto_increment_id", "boolean", "true", "b1"),
            ("printer/arm/move_head_count", "int", "5", "b1"),
            ("printer/arm/move_head_step_ms", "int", "1500", None)]


def proposal_tables():
    metadata = [{"id": 900 + i, "application_id": 1, "path": path, "type": kind, "name": path, "scope": "machine",
                 "default_value": "", "created_at": "2025-01-01T00:00:00Z", "updated_at": "2025-01-01T00:00:00Z",
                 "version": 1}
                for i, (path, kind, _, _) in enumerate(PROPOSED)]
    proposals = [{"id": "p%d" % i, "target_system_user_id": MACHINE_USER_ID, "application_setting_metadata_id": 900 + i,
                  "proposed_value": value, "proposed_by_system_user_id": "support", "status": "pending",
                  "created_at": "2025-03-01T05:3%d:00Z" % i, "resolved_at": None, "batch_id": batch}
                 for i, (_, _, value, batch) in enumerate(PROPOSED)]
    return {"application_setting_metadata": metadata, "application_setting_proposal": proposals}


def seed(proposals=False):
    h = HARVEST_OBJECT_ID
    groups = [("2b000000-0000-4000-8000-000000000001", "Saw logs", [1, 2]),
              ("2b000000-0000-4000-8000-000000000002", "Pulp", [3, 4])]
    landing_lat, landing_lon = landing_position()
    empty = ["organization_member", "organization_member_role", "organization_invitation", "application_release",
             "machine_event", "machine_status", "machine_feature", "application_setting",
             "application_setting_metadata", "application_setting_proposal", "log_match_criteria",
             "forwarder_load", "forwarder_load_log"]
    tables = {name: [] for name in empty}
    tables.update({
        "system_user": [{"id": MACHINE_USER_ID, "created_at": "2025-01-02T03:04:05Z", "email": MACHINE_EMAIL,
                         "type": "harvester", "metadata": None}],
        "organization": [{"id": ORGANIZATION_ID, "created_at": "2024-05-01T00:00:00Z",
                          "updated_at": "2024-06-01T00:00:00Z", "business_name": ORGANIZATION_NAME,
                          "business_id": "556000-0001"}],
        "application": [{"id": 1, "name": "brannoc", "required_min_version": 0}],
        "assortment_group": [{"id": gid, "name": name, "harvest_object_id": h} for gid, name, _ in groups],
        "assortment_group_product": [{"assortment_group_id": gid, "machine_id": MACHINE_ID, "product_key": p,
                                      "harvest_object_id": h} for gid, _, ps in groups for p in ps],
        "orthophoto_coverage": [dict(zip(("west", "south", "east", "north"), ortho_bounds()),
                                      min_zoom=ORTHO_MIN_ZOOM, max_zoom=ORTHO_MAX_ZOOM,
                                      captured_on="2024-06-15T00:00:00Z")],
        "landing": [{"id": LANDING_ID, "harvest_object_id": h, "latitude": landing_lat, "longitude": landing_lon,
                     "name": LANDING_NAME, "created_at": "2025-03-01T05:00:00Z", "outline": None}],
    })
    foreign_keys = []
    if proposals:
        tables.update(proposal_tables())
        foreign_keys.append({"table": "application_setting_proposal", "column": "application_setting_metadata_id",
                             "references": "application_setting_metadata.id"})
    return {
        "tables": tables,
        "foreign_keys": foreign_keys,
        "users": [{"email": MACHINE_EMAIL, "password": MACHINE_KEY, "id": MACHINE_USER_ID}],
        "rpc": {
            "accessible_organization_ids": [ORGANIZATION_ID],
            "has_global_permission": False,
            "list_org_harvest_objects": [listed_object()],
            "list_shared_harvest_objects": [],
            "get_org_object_stems": [],
            "get_org_object_detail": detail_page(),
            "create_printer_marking": "ok",
            "create_control_measurement": "ok",
            "landing_summary": [],
            # The forwarding procedures answer nothing (the claims answer the
            # logs they were sent: the runner starts the backend so); the
            # checks read what was sent to them.
            "upsert_forwarder_load": None,
            "release_load_logs": None,
            "drop_load_assortments": None,
            "create_landing": None,
            "save_landing": None,
            "rename_landing": None,
        },
        "access_token_lifetime_seconds": 3600,
    }


if __name__ == "__main__":
    with open(sys.argv[1], "w") as out:
        json.dump(seed(), out)
