-- Moves its object on a horizontal circle that passes through the place where it starts; the
-- circle's centre lies one radius along -x from there.
local radius = 2.5
local speed = 1.2 -- radians per second
local angle = 0.0
local transform = nil
local cx, cy, cz = 0.0, 0.0, 0.0

function Constructor()
    transform = owner:GetComponent("Transform")
    local start = transform:GetWorldPosition()
    cx, cy, cz = start:x() - radius, start:y(), start:z()
end

function OnUpdate(dt)
    angle = angle + speed * dt
    transform:SetWorldPosition(cx + radius * Cos(angle), cy, cz + radius * Sin(angle))
end
